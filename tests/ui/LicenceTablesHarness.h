#pragma once

#include "data/DM.h"
#include "support/TestEnvironment.h"
#include "ui/LicenceCellDelegate.h"
#include "ui/LicenceGrid.h"
#include "ui/LicenceTableModel.h"
#include "ui/LicenceTables.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest>
#include <QVBoxLayout>

#include <memory>

// The licence tables on a scrolling page of their own, over a fresh working database with
// one licence whose fixed rows exist. Two line edits stand for the licence header: "before"
// (the end date) above the tables and "after" (the mineral) that Tab reaches from the last table.
class TLicenceTablesHarness
{
public:
    explicit TLicenceTablesHarness(bool open = true)
    {
        dm = std::make_unique<TDM>();
        licenceId = AddLicence(QStringLiteral("12345"));
        dm->Modified = false;

        auto* layout = new QVBoxLayout(&window);
        page = new QScrollArea(&window);
        page->setWidgetResizable(true);
        auto* sheet = new QWidget;
        auto* sheetLayout = new QVBoxLayout(sheet);
        before = new QLineEdit(sheet);
        before->setObjectName(QStringLiteral("before"));
        tables = new TLicenceTables(sheet);
        after = new QLineEdit(sheet);
        after->setObjectName(QStringLiteral("after"));
        sheetLayout->addWidget(before);
        sheetLayout->addWidget(tables);
        sheetLayout->addWidget(after);
        page->setWidget(sheet);
        layout->addWidget(page);
        QObject::connect(tables, &TLicenceTables::TabOutForward, after, [this] { after->setFocus(); });
        QObject::connect(tables, &TLicenceTables::TabOutBackward, before, [this] { before->setFocus(); });
        window.resize(1100, 800);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        if (open)
            Open(licenceId);
    }

    // Opens the licence's tables and lets the page lay itself out.
    void Open(const QVariant& id)
    {
        tables->OpenTables(id);
        QApplication::processEvents();
    }

    // A licence of company 1 with its fixed rows, as the licence header makes them.
    int AddLicence(const QString& number, const QString& dateEnd = QStringLiteral("2020-12-31"))
    {
        dm->ExecSQL(
            QStringLiteral("INSERT INTO LicenseInfo (ID_Company, LUID, Series, Number, Type, DateEnd, "
                           "ID_State) VALUES (1, 'ХМН%1НП', 'ХМН', '%1', 'НП', '%2', 1)")
                .arg(number, dateEnd));
        const int id = dm->QueryValue(QStringLiteral("SELECT MAX(ID) FROM LicenseInfo")).toInt();
        const QString ids = QString::number(id);
        dm->ExecSQL(
            QStringLiteral(
                "INSERT INTO ProjectsInfo ([ID_LicenseInfo], [ID_JobType], [Title], [LineNum]) "
                "SELECT %1, [ID], [Title], [LineNum] FROM JobTypes jt WHERE ID_JobCategory IN (9, 10)")
                .arg(ids));
        dm->ExecSQL(
            QStringLiteral("INSERT INTO GeolJob ([ID_LicenseInfo], [ID_JobType], [Title], [LineNum], [Unit]) "
                           "SELECT %1, [ID], [Title], [LineNum], [Unit] FROM JobTypes jt "
                           "WHERE ID_JobCategory IN (11, 13, 15)")
                .arg(ids));
        dm->ExecSQL(QStringLiteral(
                        "INSERT INTO ZapasJob ([ID_LicenseInfo], [ID_JobType], [Title], [LineNum], [Unit]) "
                        "SELECT %1, [ID], [Title], [LineNum], [Unit] FROM JobTypes jt "
                        "WHERE ID_JobCategory = 17")
                        .arg(ids));
        return id;
    }

    QVariant Stored(const QString& query) const { return dm->QueryValue(query); }

    TLicenceGrid* Grid(int number) const { return tables->Grid(number); }
    TLicenceTableModel* Model(int number) const { return tables->Model(number); }

    // The row of a fixed-row table that holds this job type.
    int RowOf(int number, int jobType) const
    {
        TLicenceTableModel* model = Model(number);
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->Value(r, QStringLiteral("ID_JobType")).toInt() == jobType)
                return r;
        return -1;
    }

    // Opens the cell's editor as a double click would and returns it.
    QLineEdit* OpenCell(int number, int row, int column) const
    {
        TLicenceGrid* grid = Grid(number);
        const QModelIndex index = grid->Model()->index(row, column);
        grid->setFocus(Qt::MouseFocusReason);
        grid->setCurrentIndex(index);
        grid->edit(index);
        QLineEdit* editor = grid->Delegate()->Editor();
        if (editor)
            editor->setFocus(Qt::MouseFocusReason);
        return editor;
    }

    // Types into the editor over its whole text, key by key (QTest's keyClicks takes Latin-1 only).
    static void Type(QLineEdit* editor, const QString& text)
    {
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        for (const QChar c : text) {
            const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, editor, key, QString(c), Qt::NoModifier);
        }
    }

    TestProgramFolder folder;
    ScriptedMessages messages;
    std::unique_ptr<TDM> dm;
    QWidget window;
    QScrollArea* page = nullptr;
    TLicenceTables* tables = nullptr;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    int licenceId = 0;
    bool active = false;
};
