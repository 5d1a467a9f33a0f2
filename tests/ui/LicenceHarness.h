#pragma once

#include "data/DM.h"
#include "foundation/Clock.h"
#include "support/TestEnvironment.h"
#include "ui/EditCompanyHarness.h"
#include "ui/EditLicenseFrame.h"
#include "ui/LicenceHost.h"

#include <QLineEdit>
#include <QtTest>
#include <QVBoxLayout>

#include <memory>

// What the licence page asks of its window, recorded.
class TRecordingHost : public ILicenceHost
{
public:
    void SetCurrentLicence(const QVariant& id) override { current = id; }
    bool IsAddingLicence() const override { return adding; }
    void LockLicenceSelection(bool on) override { adding = on; }
    void RebuildLicenceList(const QVariant& id) override { rebuilt.append(id); }
    bool LicencePageShown() const override { return shown; }

    QVariant current;
    bool adding = false;
    QVariantList rebuilt;
    bool shown = true;
};

// A licence page in a window of its own over a fresh working database, on 15 July 2016.
// Company 1 reports 2016 and company 2 reports 2015. Licences of company 1:
//   41  ХМН 12345 НП, 01.05.2010 to 01.05.2035, in force, complete
//   43  ХМН 029013 НП without end date, ended early on 01.01.2015 (state 2)
//   44  СЛХ 11111 НР, 01.01.2005 to 01.01.2012, with a complete initial licence
// and of company 2: 42  ТЮМ 54321 НЭ. A user's subject 1000 shares the series ХМН.
class TLicenceHarness
{
public:
    TLicenceHarness()
    {
        Clock::SetNow([] { return QDateTime(QDate(2016, 7, 15), QTime(12, 0)); });
        dm = std::make_unique<TDM>();
        for (const char* sql :
             {"INSERT INTO Companys (ID, GUID, YearInfo) VALUES (1, '{1}', 2016), (2, '{2}', 2015)",
              "INSERT INTO sSub (ID, Name, Name_s, Series) VALUES (1000, 'Тестовый округ', 'Тест', 'ХМН')",
              "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
              "DateBegin, DateEnd, ProductType, ID_State) VALUES (41, 1, 87, 'ХМН12345НП', 'ХМН', '12345', "
              "'НП', 'Южный', '2010-05-01', '2035-05-01', 'нефть', 1)",
              "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
              "ID_State) VALUES (42, 2, 77, 'ТЮМ54321НЭ', 'ТЮМ', '54321', 'НЭ', 'Прошлогодний', 1)",
              "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
              "DateBegin, ProductType, ID_State, DateAnnulation) VALUES (43, 1, 87, 'ХМН029013НП', 'ХМН', "
              "'029013', 'НП', 'Бессрочный', '2001-02-03', 'газ', 2, '2015-01-01')",
              "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
              "DateBegin, DateEnd, ProductType, ID_State, FirstLicRegDate, FirstLicSeries, FirstLicNumber, "
              "FirstLicType, FirstLicName) VALUES (44, 1, 89, 'СЛХ11111НР', 'СЛХ', '11111', 'НР', "
              "'Северный', '2005-01-01', '2012-01-01', 'газ', 1, '1999-09-09', 'СЛХ', '00777', 'НП', "
              "'Первый')"})
            dm->ExecSQL(QString::fromUtf8(sql));
        dm->Modified = false;

        auto* layout = new QVBoxLayout(&window);
        frame = new TEditLicenseFrame(&host, &window);
        outside = new QLineEdit(&window);
        outside->setObjectName(QStringLiteral("outside"));
        layout->addWidget(frame);
        layout->addWidget(outside);
        window.resize(760, 900);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }

    ~TLicenceHarness()
    {
        delete frame;
        frame = nullptr;
        Clock::SetNow(nullptr);
    }

    QVariant Stored(int id, const QString& field) const
    {
        return dm->QueryValue(QStringLiteral("SELECT [") + field +
                              QStringLiteral("] FROM LicenseInfo WHERE ID = ") + QString::number(id));
    }
    int Count(const QString& sql) const { return dm->QueryValue(sql).toInt(); }

    // A stored value as the tests compare it: NULL of any type is a null QVariant.
    QVariant StoredValue(int id, const QString& field) const
    {
        const QVariant value = Stored(id, field);
        return value.isNull() ? QVariant() : value;
    }

    // Opens the list and picks the entry with this text with the keyboard, as a user does.
    static bool Pick(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0)
            return false;
        box->setFocus(Qt::MouseFocusReason);
        box->showPopup();
        QAbstractItemView* view = box->view();
        view->setCurrentIndex(view->model()->index(index, box->modelColumn()));
        QTest::keyClick(view, Qt::Key_Return);
        return box->currentText() == text;
    }

    template <typename T> T* Editor(const QString& name) const { return frame->findChild<T*>(name); }

    // Types into an editor and leaves it for the line below the page.
    void Enter(QWidget* editor, const QString& text)
    {
        editor->setFocus(Qt::MouseFocusReason);
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->lineEdit()->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        TEditCompanyHarness::Type(editor, text);
        outside->setFocus(Qt::TabFocusReason);
    }

    TestProgramFolder folder;
    ScriptedMessages messages;
    std::unique_ptr<TDM> dm;
    TRecordingHost host;
    QWidget window;
    TEditLicenseFrame* frame = nullptr;
    QLineEdit* outside = nullptr;
    bool active = false;
};
