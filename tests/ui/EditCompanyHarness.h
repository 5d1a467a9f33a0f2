#pragma once

#include "data/DM.h"
#include "foundation/Clock.h"
#include "support/TestEnvironment.h"
#include "ui/EditCompanyFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>
#include <QVBoxLayout>

#include <memory>

// A company editor in a window of its own, over a fresh working database holding one
// company row; a line edit below the editor stands for the rest of the main window.
class TEditCompanyHarness
{
public:
    // withClassifier: put the address classifier fixture beside the program first.
    explicit TEditCompanyHarness(bool withClassifier = false,
                                 const QByteArray& classifierBytes = QByteArray())
    {
        if (withClassifier) {
            if (classifierBytes.isEmpty()) {
                CopyInto(BuiltFixture(QStringLiteral("kladr.mdb")), folder.Path());
            } else {
                QFile file(folder.Path() + QStringLiteral("kladr.mdb"));
                if (file.open(QIODevice::WriteOnly))
                    file.write(classifierBytes);
            }
        }
        dm = std::make_unique<TDM>();
        dm->ExecSQL(QStringLiteral("INSERT INTO Companys (GUID, YearInfo) VALUES ('{0}', 2016)"));
        id = dm->QueryValue(QStringLiteral("SELECT MAX(ID) FROM Companys")).toInt();
        dm->Modified = false;

        auto* layout = new QVBoxLayout(&window);
        frame = new TEditCompanyFrame(&window);
        outside = new QLineEdit(&window);
        outside->setObjectName(QStringLiteral("outside"));
        layout->addWidget(frame);
        layout->addWidget(outside);
        window.resize(760, 640);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        frame->OpenCompany(id);
    }

    ~TEditCompanyHarness()
    {
        delete frame;
        frame = nullptr;
    }

    QVariant Stored(const QString& field) const
    {
        return dm->QueryValue(QStringLiteral("SELECT [") + field +
                              QStringLiteral("] FROM Companys WHERE ID = ") + QString::number(id));
    }

    QLineEdit* Edit(const QString& name) const { return frame->findChild<QLineEdit*>(name); }

    // Types into an editor that has the focus, key by key, as the user would. (QTest's own
    // keyClicks takes Latin-1 only.)
    static void Type(QWidget* editor, const QString& text)
    {
        editor->setFocus(Qt::MouseFocusReason);
        for (const QChar c : text) {
            const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, editor, key, QString(c), Qt::NoModifier);
        }
    }

    // Selects the editor's text and pastes over it with the editor's shortcut: pasted text
    // passes the key filters.
    static void Paste(QWidget* editor, const QString& text)
    {
        editor->setFocus(Qt::MouseFocusReason);
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->lineEdit()->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    }

    // Opens the drop-down's list and clicks the entry with this text; false without one.
    static bool Choose(QComboBox* box, const QString& text)
    {
        box->setFocus(Qt::MouseFocusReason);
        box->showPopup();
        const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        QAbstractItemView* view = box->view();
        if (index < 0) {
            box->hidePopup();
            return false;
        }
        view->scrollTo(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(index, 0)).center());
        return box->currentText() == text;
    }

    static QStringList Entries(const QComboBox* box)
    {
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries.append(box->itemText(i));
        return entries;
    }

    // Moves the focus to another editor of the page.
    static void MoveTo(QWidget* editor) { editor->setFocus(Qt::TabFocusReason); }

    // The program reads today's date through the clock; a test moves `today`.
    QDate today = QDate(2016, 7, 15); // summer: the year check keeps quiet
    struct TodayClock
    {
        explicit TodayClock(const QDate* today)
        {
            Clock::SetNow([today] { return QDateTime(*today, QTime(12, 0)); });
        }
        ~TodayClock() { Clock::SetNow(nullptr); }
    } clock{&today};
    TestProgramFolder folder;
    ScriptedMessages messages;
    std::unique_ptr<TDM> dm;
    QWidget window;
    TEditCompanyFrame* frame = nullptr;
    QLineEdit* outside = nullptr;
    int id = 0;
    bool active = false;
};
