/*
 * Tests the licence header editor through TLicenceHarness. It covers opening stored and new
 * licences, when a new licence's key of series, number and type is complete enough to store it,
 * uniqueness of that key, the series–subject link, date checks at entry, the unlimited and state
 * rules, the initial-licence fields, the number mask, commits, ValidateLicense and wheel
 * scrolling. init builds a fresh harness before every test function, and cleanup fails the test if
 * an expected message is still pending before destroying the harness. A test registers a message
 * with Expect before the action that raises it. The namespace holds the exact message texts and
 * two helpers.
 */
#include "ui/LicenceHarness.h"

#include "ui/DateEdit.h"
#include "ui/DropDownBox.h"
#include "ui/LicenceTables.h"

#include "data/RunFormats.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// These are the exact texts of the editor's message boxes, compared character for character, so a
// change of wording in the editor must be repeated here.
const QString kRequired = QStringLiteral("Не все обязательные поля заполнены!");
const QString kWrongField = QStringLiteral("Одно из полей лицензии заполнено неверно!");
// The same range message is expected from the registration, end, annulment and initial
// registration date editors.
const QString kRange = QStringLiteral("Дата не должна выходить за пределы 1950-2999 годов!");
// This message is expected both when the date is entered and from ValidateLicense.
const QString kFuture = QStringLiteral("Дата регистрации лицензии не может быть позже сегодняшнего дня!");
const QString kWrongDate = QStringLiteral("Введена неверная дата! Пожалуйста, исправьте!");
const QString kEndBeforeBegin =
    QStringLiteral("Дата окончания лицензии не может быть раньше даты регистрации!");

// Builds the duplicate-key message around the key written with spaces between its parts, for
// example DuplicateOf("ХМН 12345 НП").
QString DuplicateOf(const QString& key)
{
    return QStringLiteral("Такая лицензия (") + key +
           QStringLiteral(") уже существует! Введите другие серию, номер или тип.");
}

// Returns true when the editor or any widget inside it has focus, and false when no widget has
// focus. Checking descendants is needed for composite editors whose inner line edit holds the
// focus.
bool HasFocus(QWidget* editor)
{
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == editor || editor->isAncestorOf(focused));
}

} // namespace

// The licence header editor on its own page: entries, their checks and the rules that tie
// the header's fields together, the storing of a new licence and the check before an export.
class TestEditLicense : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLicenceHarness> h;

    // Opens a licence with the same second and third arguments every time. A null id opens a new,
    // unstored licence, for which the frame must report Inserting.
    void Open(const QVariant& id)
    {
        h->frame->OpenLicense(id, 1, true);
        QCOMPARE(h->frame->Inserting(), id.isNull());
    }

private slots:
    // A new harness for every test function, so no frame state carries over, and it must report
    // itself active.
    void init()
    {
        h = std::make_unique<TLicenceHarness>();
        QVERIFY(h->active);
    }
    void cleanup()
    {
        // A message a test expected but never saw fails the test here, with the harness's
        // description of what is still pending.
        if (h)
            QVERIFY2(h->messages.AllAnswered(), qPrintable(h->messages.PendingDescription()));
        // The reset comes after the check, so the frame is destroyed before the next init.
        h.reset();
    }

    void openingShowsTheStoredLicence()
    {
        Open(44);
        QCOMPARE(h->frame->mreSeries->currentText(), QStringLiteral("СЛХ"));
        QCOMPARE(h->frame->dbmeNumber->text(), QStringLiteral("11111"));
        QCOMPARE(h->frame->dbcbType->currentText(), QStringLiteral("НР"));
        QCOMPARE(h->frame->dblcbSubject->currentText(), QStringLiteral("Ямало-Ненецкий автономный округ"));
        QCOMPARE(h->frame->dbdeDateBegin->text(), QStringLiteral("01.01.2005"));
        QCOMPARE(h->frame->dbdeDateEnd->text(), QStringLiteral("01.01.2012"));
        // An empty date shows as ---.
        QCOMPARE(h->frame->dbdeDateAnnulation->text(), QStringLiteral("---"));
        QCOMPARE(h->frame->mreSeriesOrig->currentText(), QStringLiteral("СЛХ"));
        QCOMPARE(h->frame->dbmeNumberOrig->text(), QStringLiteral("00777"));
        QCOMPARE(h->frame->dbteNameOrig->text(), QStringLiteral("Первый"));
        // Opening makes licence 44 the host's current licence.
        QCOMPARE(h->host.current.toInt(), 44);
        // Series come from the subjects, without the subjects whose series is unknown.
        QVERIFY(h->frame->mreSeries->findText(QStringLiteral("ХМН")) >= 0);
        QCOMPARE(h->frame->mreSeries->findText(QString()), -1);
        // Opening adds the fixed table rows without counting as a change.
        QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM ZapasJob WHERE ID_LicenseInfo = 44")), 6);
        QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM ProjectsInfo WHERE ID_LicenseInfo = 44")), 5);
        QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM GeolJob WHERE ID_LicenseInfo = 44")), 32);
        QVERIFY(!h->dm->Modified);
        // The sub-tables and the name are available for a stored licence, unlike a new one in the
        // next test.
        QVERIFY(h->frame->pSubTables->isVisibleTo(h->frame));
        QVERIFY(h->frame->dbteName->isEnabled());
        // Opening again adds nothing.
        Open(44);
        QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM ZapasJob WHERE ID_LicenseInfo = 44")), 6);
    }

    void newLicenceIsStoredWhenItsKeyIsComplete_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("typeLast");
        // The rows vary the number's length and whether the number or the type is the last part of
        // the key entered.
        QTest::newRow("five digits, number last") << "54321" << false;
        QTest::newRow("six digits, number last") << "054321" << false;
        QTest::newRow("six digits, type last") << "654321" << true;
    }
    void newLicenceIsStoredWhenItsKeyIsComplete()
    {
        QFETCH(QString, number);
        QFETCH(bool, typeLast);
        Open(QVariant());
        // Marks the host as adding, and storing must clear the mark, as checked below.
        h->host.adding = true;
        // Only the key and the initial licence take entries before the licence is stored.
        QVERIFY(!h->frame->dbteName->isEnabled() && !h->frame->dbdeDateBegin->isEnabled());
        QVERIFY(h->frame->dbmeNumber->isEnabled() && h->frame->dbcbTypeOrig->isEnabled());
        QVERIFY(!h->frame->pSubTables->isVisibleTo(h->frame));
        QVERIFY(TLicenceHarness::Pick(h->frame->mreSeries, QStringLiteral("ХМН")));
        if (!typeLast)
            QVERIFY(TLicenceHarness::Pick(h->frame->dbcbType, QStringLiteral("НП")));
        h->Enter(h->frame->dbmeNumber, number);
        // If the type was already picked, entering the number completes the key and stores the
        // licence at once; otherwise the licence stays Inserting until the type arrives.
        QCOMPARE(h->frame->Inserting(), typeLast);
        if (typeLast)
            QVERIFY(TLicenceHarness::Pick(h->frame->dbcbType, QStringLiteral("НП")));
        QVERIFY(!h->frame->Inserting());

        // The new row is taken as the highest ID, which must exceed 44.
        const int id = h->dm->QueryValue(QStringLiteral("SELECT MAX(ID) FROM LicenseInfo")).toInt();
        QVERIFY(id > 44);
        // LUID joins the parts without separators, so ХМН, 054321 and НП give ХМН054321НП, and the
        // leading zero is kept.
        QCOMPARE(h->StoredValue(id, QStringLiteral("LUID")).toString(),
                 QStringLiteral("ХМН") + number + "НП");
        // The subject is the one that picking ХМН brings, as in seriesAndSubjectInStep, and
        // company and state are set to 1.
        QCOMPARE(h->StoredValue(id, QStringLiteral("ID_Subject")).toInt(), 87);
        QCOMPARE(h->StoredValue(id, QStringLiteral("ID_Company")).toInt(), 1);
        QCOMPARE(h->StoredValue(id, QStringLiteral("ID_State")).toInt(), 1);
        QCOMPARE(h->host.current.toInt(), id);
        // Storing makes the host rebuild its list exactly once, with the new id.
        QCOMPARE(h->host.rebuilt, QVariantList{id});
        QVERIFY(!h->host.adding);
        // Unlike the LUID, the caption puts spaces between the parts.
        QCOMPARE(h->frame->LicenceCaption(), QStringLiteral("ХМН ") + number + QStringLiteral(" НП"));
        QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM ZapasJob WHERE ID_LicenseInfo = ") +
                          QString::number(id)),
                 6);
        // Once stored, the page unlocks what was disabled while the key was incomplete, and the
        // change counts as a modification.
        QVERIFY(h->frame->pSubTables->isVisibleTo(h->frame));
        QVERIFY(h->frame->dbteName->isEnabled() && h->frame->dbdeDateBegin->isEnabled());
        QVERIFY(h->dm->Modified);
    }

    void oneCharacterTypeNeverCompletesTheKey()
    {
        // A one-letter type is written straight to the table.
        h->dm->ExecSQL(QStringLiteral("UPDATE LicenseInfo SET Type = 'Н', LUID = 'ХМН12345Н' WHERE ID = 41"));
        Open(41);
        // The one-letter type is shown as the combo's placeholder text.
        QCOMPARE(h->frame->dbcbType->placeholderText(), QStringLiteral("Н"));
        h->Enter(h->frame->dbmeNumber, QStringLiteral("12346"));
        // The new number gives no caption and stays a pending edit.
        QVERIFY(h->frame->LicenceCaption().isEmpty());
        QVERIFY(h->frame->Editing());
        // A new licence with that type is not stored either.
        Open(QVariant());
        // No type is picked for this new licence, and it stays unstored.
        QVERIFY(TLicenceHarness::Pick(h->frame->mreSeries, QStringLiteral("ХМН")));
        h->Enter(h->frame->dbmeNumber, QStringLiteral("77777"));
        QVERIFY(h->frame->Inserting());
    }

    void keyMustBeUnique_data()
    {
        // licence is null for a new licence or an id to open. series, type and subject are picked
        // only when given. duplicate is the key in caption form for the expected message, and is
        // empty when the entry must be accepted.
        QTest::addColumn<QVariant>("licence");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("subject"); // chosen last when given
        QTest::addColumn<QString>("duplicate");
        QTest::newRow("same key, same year") << QVariant() << "ХМН"
                                             << "НП"
                                             << "12345"
                                             << ""
                                             << "ХМН 12345 НП";
        QTest::newRow("same key, another year") << QVariant() << "ТЮМ"
                                                << "НЭ"
                                                << "54321"
                                                << ""
                                                << "ТЮМ 54321 НЭ";
        // No series is picked, so picking the subject supplies the series and completes a key that
        // is already taken.
        QTest::newRow("a subject completes a taken key") << QVariant() << ""
                                                         << "НП"
                                                         << "12345"
                                                         << "Ханты-Мансийский автономный округ — Югра"
                                                         << "ХМН 12345 НП";
        // 012345 and 12345 are different numbers, so this key is free and the licence is stored.
        QTest::newRow("six digits are another number") << QVariant() << "ХМН"
                                                       << "НП"
                                                       << "012345"
                                                       << ""
                                                       << "";
        // Licence 41 has the key ХМН12345НП, as checked at the end, and changing only its number
        // to 029013 collides with another licence.
        QTest::newRow("a stored licence takes another's key") << QVariant(41) << ""
                                                              << ""
                                                              << "029013"
                                                              << ""
                                                              << "ХМН 029013 НП";
        // Entering its own number again is not a duplicate of itself.
        QTest::newRow("a stored licence keeps its own key") << QVariant(41) << ""
                                                            << ""
                                                            << "12345"
                                                            << ""
                                                            << "";
    }
    void keyMustBeUnique()
    {
        QFETCH(QVariant, licence);
        QFETCH(QString, series);
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, subject);
        QFETCH(QString, duplicate);
        Open(licence);
        // The count is taken before any entry, to show that a refusal writes nothing and an
        // accepted new key writes one row.
        const int before = h->Count(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo"));
        if (!series.isEmpty())
            QVERIFY(TLicenceHarness::Pick(h->frame->mreSeries, series));
        if (!type.isEmpty())
            QVERIFY(TLicenceHarness::Pick(h->frame->dbcbType, type));
        // The message is registered before the entry because it appears during it.
        if (!duplicate.isEmpty())
            h->messages.Expect(DuplicateOf(duplicate));
        // The number is entered in both branches; when a subject is given it is picked afterwards,
        // so the subject is the part that completes the key.
        if (subject.isEmpty()) {
            h->Enter(h->frame->dbmeNumber, number);
        } else {
            h->Enter(h->frame->dbmeNumber, number);
            TLicenceHarness::Pick(h->frame->dblcbSubject, subject);
        }
        QVERIFY2(h->messages.AllAnswered(), qPrintable(h->messages.PendingDescription()));
        if (duplicate.isEmpty()) {
            QVERIFY(h->messages.shown.isEmpty());
            QVERIFY(!h->frame->Inserting());
            // A stored licence gains no row, and a new one gains exactly one.
            QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")),
                     before + (licence.isNull() ? 1 : 0));
            return;
        }
        // Refused: nothing is written and the field keeps its value.
        QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")), before);
        // When the number is refused, focus and text stay in the number editor, and the field
        // keeps its old value: empty for a new licence, 12345 for licence 41.
        if (subject.isEmpty()) {
            QVERIFY(HasFocus(h->frame->dbmeNumber));
            QCOMPARE(h->frame->dbmeNumber->text(), number);
            QCOMPARE(h->frame->FieldValue(QStringLiteral("Number")),
                     licence.isNull() ? QVariant() : QVariant(QStringLiteral("12345")));
        } else {
            // When the subject is refused, the subject, the series it brought and the list
            // selection are all cleared.
            QVERIFY(h->frame->FieldValue(QStringLiteral("ID_Subject")).isNull());
            QVERIFY(h->frame->FieldValue(QStringLiteral("Series")).isNull());
            QCOMPARE(h->frame->dblcbSubject->currentIndex(), -1);
        }
        // The stored key of licence 41 is unchanged in the table.
        if (!licence.isNull())
            QCOMPARE(h->StoredValue(41, QStringLiteral("LUID")).toString(), QStringLiteral("ХМН12345НП"));
    }

    void seriesAndSubjectInStep_data()
    {
        // Each row gives either a typed series or a picked subject, and the expected columns hold
        // the stored Series and ID_Subject, with null meaning cleared.
        QTest::addColumn<QString>("series"); // typed when given
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QVariant>("expectedSeries");
        QTest::addColumn<QVariant>("expectedSubject");
        QTest::newRow("series chooses the subject with the lowest ID")
            << "ХМН"
            << "" << QVariant(QStringLiteral("ХМН")) << QVariant(87);
        QTest::newRow("subject brings its series")
            << ""
            << "Тюменская область" << QVariant(QStringLiteral("ТЮМ")) << QVariant(77);
        QTest::newRow("a series no subject has clears the subject")
            << "ЯЯЯ"
            << "" << QVariant(QStringLiteral("ЯЯЯ")) << QVariant();
        QTest::newRow("a subject without series clears the series")
            << ""
            << "Республика Алтай" << QVariant() << QVariant(2);
    }
    void seriesAndSubjectInStep()
    {
        QFETCH(QString, series);
        QFETCH(QString, subject);
        QFETCH(QVariant, expectedSeries);
        QFETCH(QVariant, expectedSubject);
        Open(44);
        if (!series.isEmpty())
            h->Enter(h->frame->mreSeries, series);
        else
            QVERIFY(TLicenceHarness::Pick(h->frame->dblcbSubject, subject));
        // A complete key is written at once and announced to the licence list; an incomplete
        // one waits for the next commit.
        if (expectedSeries.isNull())
            QVERIFY(h->frame->Editing());
        QVERIFY(h->frame->CommitLicense());
        QCOMPARE(h->StoredValue(44, QStringLiteral("Series")), expectedSeries);
        // ID_Subject is compared both with toInt and with isNull, because toInt alone reads NULL
        // and 0 the same.
        QCOMPARE(h->StoredValue(44, QStringLiteral("ID_Subject")).toInt(), expectedSubject.toInt());
        QCOMPARE(h->StoredValue(44, QStringLiteral("ID_Subject")).isNull(), expectedSubject.isNull());
        // A null series shows as ---.
        QCOMPARE(h->frame->mreSeries->currentText(),
                 expectedSeries.isNull() ? QStringLiteral("---") : expectedSeries.toString());
        QCOMPARE(h->frame->dblcbSubject->currentData(),
                 expectedSubject.isNull() ? QVariant() : expectedSubject);
        // Licence 44 keeps number 11111 and type НР, so the LUID is the series followed by
        // 11111НР. With the series cleared, toString gives an empty string and the LUID is just
        // 11111НР.
        const QString luid = expectedSeries.toString() + QStringLiteral("11111НР");
        QCOMPARE(h->StoredValue(44, QStringLiteral("LUID")).toString(), luid);
        // The caption is checked only when the key is complete.
        if (!expectedSeries.isNull())
            QCOMPARE(h->frame->LicenceCaption(), expectedSeries.toString() + QStringLiteral(" 11111 НР"));
        QVERIFY(h->dm->Modified);
    }

    void datesAreCheckedAtEntry_data()
    {
        // Each row gives the licence, the editor's object name, the text typed, the expected
        // message (empty means accepted) and the value stored after the commit, as ISO text or
        // null.
        QTest::addColumn<int>("licence");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QVariant>("stored");
        const QString begin = QStringLiteral("dbdeDateBegin");
        const QString end = QStringLiteral("dbdeDateEnd");
        QTest::newRow("registration in 1949") << 41 << begin << "31.12.1949" << kRange << QVariant();
        QTest::newRow("registration in 3000") << 41 << begin << "01.01.3000" << kRange << QVariant();
        // These rows take today as 15.07.2016: the 16th is refused as future and the 15th is
        // accepted.
        QTest::newRow("registration tomorrow") << 41 << begin << "16.07.2016" << kFuture << QVariant();
        QTest::newRow("registration today") << 41 << begin << "15.07.2016"
                                            << "" << QVariant(QStringLiteral("2016-07-15"));
        QTest::newRow("registration in 1950") << 41 << begin << "01.01.1950"
                                              << "" << QVariant(QStringLiteral("1950-01-01"));
        // Licence 44 ends on 01.01.2012, so registering it on 02.01.2012 falls one day after its
        // end.
        QTest::newRow("registration after the end")
            << 44 << begin << "02.01.2012" << kEndBeforeBegin << QVariant();
        // Licence 43 has no end date, so no end check applies.
        QTest::newRow("registration of a licence without end")
            << 43 << begin << "01.01.2016"
            << "" << QVariant(QStringLiteral("2016-01-01"));
        // A single-digit day and month are accepted and stored as 2010-02-01.
        QTest::newRow("day and month without zeros") << 41 << begin << "1.2.2010"
                                                     << "" << QVariant(QStringLiteral("2010-02-01"));
        QTest::newRow("no such day") << 41 << begin << "31.02.2010" << kWrongDate << QVariant();
        QTest::newRow("letters") << 41 << begin << "вчера" << kWrongDate << QVariant();
        // Empty text and dashes both mean no date: accepted and stored as null.
        QTest::newRow("emptied") << 41 << begin << ""
                                 << "" << QVariant();
        QTest::newRow("dashes") << 41 << begin << "--"
                                << "" << QVariant();
        // An end date of 2004 against a 2005 registration on licence 44 is accepted at entry; only
        // validateLicense rejects it.
        QTest::newRow("end before registration waits for the export check")
            << 44 << end << "01.01.2004"
            << "" << QVariant(QStringLiteral("2004-01-01"));
        QTest::newRow("end in 3000") << 41 << end << "01.01.3000" << kRange << QVariant();
        QTest::newRow("end far ahead") << 41 << end << "31.12.2999"
                                       << "" << QVariant(QStringLiteral("2999-12-31"));
        // Licence 43 is used because its annulment editor is enabled, as
        // stateRuleClearsTheAnnulmentDate shows.
        QTest::newRow("annulment in 1949") << 43 << "dbdeDateAnnulation"
                                           << "01.01.1949" << kRange << QVariant();
        QTest::newRow("initial registration in 3001") << 44 << "dbdeDateFirstLicRegDate"
                                                      << "01.01.3001" << kRange << QVariant();
    }
    void datesAreCheckedAtEntry()
    {
        QFETCH(int, licence);
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QVariant, stored);
        Open(licence);
        // The editor is looked up by object name, and it must exist and accept entries.
        auto* edit = h->Editor<TDateEdit>(editor);
        QVERIFY(edit && edit->isEnabled());
        // Maps each editor's object name to the column it writes.
        const QHash<QString, QString> fields = {
            {QStringLiteral("dbdeDateBegin"), QStringLiteral("DateBegin")},
            {QStringLiteral("dbdeDateEnd"), QStringLiteral("DateEnd")},
            {QStringLiteral("dbdeDateAnnulation"), QStringLiteral("DateAnnulation")},
            {QStringLiteral("dbdeDateFirstLicRegDate"), QStringLiteral("FirstLicRegDate")}};
        const QString field = fields.value(editor);
        // The stored value before the entry, compared again after a refusal.
        const QVariant before = h->StoredValue(licence, field);
        if (!message.isEmpty())
            h->messages.Expect(message);
        h->Enter(edit, text);
        QVERIFY2(h->messages.AllAnswered(), qPrintable(h->messages.PendingDescription()));
        if (!message.isEmpty()) {
            // The entry stays in its editor; nothing is written.
            QVERIFY(HasFocus(edit));
            QCOMPARE(edit->text(), text);
            // A refused entry leaves no pending edit.
            QVERIFY(!h->frame->Editing());
            QCOMPARE(h->StoredValue(licence, field), before);
            return;
        }
        QVERIFY(h->messages.shown.isEmpty());
        QVERIFY(h->frame->CommitLicense());
        QCOMPARE(h->StoredValue(licence, field), stored);
        // After the commit the editor shows the stored date formatted by RunFormats, or --- when
        // the value is null.
        QCOMPARE(edit->text(), stored.isNull() ? QStringLiteral("---")
                                               : RunFormats::FormatDate(RunFormats::VariantToDate(stored)));
    }

    void unlimitedLicence()
    {
        Open(43);
        // Licence 43 has no end date, so it opens unlimited, with the end editor disabled.
        QVERIFY(h->frame->C_unlimited->isChecked());
        QVERIFY(!h->frame->dbdeDateEnd->isEnabled());
        QCOMPARE(h->frame->dbdeDateEnd->text(), QStringLiteral("---"));
        Open(41);
        QVERIFY(!h->frame->C_unlimited->isChecked());
        QVERIFY(h->frame->dbdeDateEnd->isEnabled());
        // Clicking the box clears DateEnd at once and marks the data modified, and the commit
        // stores the null.
        QTest::mouseClick(h->frame->C_unlimited, Qt::LeftButton);
        QVERIFY(h->frame->C_unlimited->isChecked());
        QVERIFY(!h->frame->dbdeDateEnd->isEnabled());
        QVERIFY(h->frame->FieldValue(QStringLiteral("DateEnd")).isNull());
        QVERIFY(h->dm->Modified);
        QVERIFY(h->frame->CommitLicense());
        QVERIFY(h->StoredValue(41, QStringLiteral("DateEnd")).isNull());
        // Unchecking changes nothing but lets the end date be entered.
        QTest::mouseClick(h->frame->C_unlimited, Qt::LeftButton);
        QVERIFY(h->frame->dbdeDateEnd->isEnabled());
        QVERIFY(!h->frame->Editing());
        h->Enter(h->frame->dbdeDateEnd, QStringLiteral("01.05.2040"));
        QVERIFY(h->frame->CommitLicense());
        QCOMPARE(h->StoredValue(41, QStringLiteral("DateEnd")).toString(), QStringLiteral("2040-05-01"));
        // A stored end date leaves the box unchecked.
        QVERIFY(!h->frame->C_unlimited->isChecked());
    }

    void stateRuleClearsTheAnnulmentDate()
    {
        Open(43);
        QVERIFY(h->frame->dbdeDateAnnulation->isEnabled());
        QCOMPARE(h->frame->dbdeDateAnnulation->text(), QStringLiteral("01.01.2015"));
        // Under this state the annulment date and its editor are kept.
        QVERIFY(TLicenceHarness::Pick(h->frame->dblcbState, QStringLiteral("Аннулирована (устар.)")));
        QVERIFY(h->frame->dbdeDateAnnulation->isEnabled());
        QVERIFY(!h->frame->FieldValue(QStringLiteral("DateAnnulation")).isNull());
        QVERIFY(
            TLicenceHarness::Pick(h->frame->dblcbState, QStringLiteral("Действующая, внесены изменения")));
        // Under this state the annulment editor and its label are disabled and the date is
        // cleared; the commit writes null with ID_State 10.
        QVERIFY(!h->frame->dbdeDateAnnulation->isEnabled());
        QVERIFY(!h->frame->findChild<QLabel*>(QStringLiteral("lDateAnnulation"))->isEnabled());
        QCOMPARE(h->frame->dbdeDateAnnulation->text(), QStringLiteral("---"));
        QVERIFY(h->frame->CommitLicense());
        QVERIFY(h->StoredValue(43, QStringLiteral("DateAnnulation")).isNull());
        QCOMPARE(h->StoredValue(43, QStringLiteral("ID_State")).toInt(), 10);
    }

    void initialLicenceTakesTheName_data()
    {
        // Gives the editor's object name and its entry: the type combo gets a pick and the other
        // editors get typed text.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("entry"); // typed, or chosen in a list
        QTest::newRow("series") << "mreSeriesOrig"
                                << "ТЮМ";
        QTest::newRow("number") << "dbmeNumberOrig"
                                << "123456";
        QTest::newRow("type") << "dbcbTypeOrig"
                              << "НЭ";
        QTest::newRow("registration date") << "dbdeDateFirstLicRegDate"
                                           << "03.03.2003";
    }
    void initialLicenceTakesTheName()
    {
        QFETCH(QString, editor);
        QFETCH(QString, entry);
        Open(41);
        // A long name: the initial licence's name holds only 100 characters.
        const QString name =
            QStringLiteral("Участок «Южный» <Tag> 'апостроф' \"кавычки\" ").repeated(6).left(255);
        // Six copies of the 43-character phrase make 258 characters, cut to 255 with left. The
        // name is pasted with Ctrl+V over a full selection, and focus then goes outside so the
        // entry ends.
        h->frame->dbteName->setFocus();
        h->frame->dbteName->selectAll();
        QApplication::clipboard()->setText(name);
        QTest::keyClick(h->frame->dbteName, Qt::Key_V, Qt::ControlModifier);
        h->outside->setFocus(Qt::TabFocusReason);
        auto* widget = h->frame->findChild<QWidget*>(editor);
        if (editor == QLatin1String("dbcbTypeOrig"))
            QVERIFY(TLicenceHarness::Pick(static_cast<QComboBox*>(widget), entry));
        else
            h->Enter(widget, entry);
        // Any initial-licence entry copies the first 100 characters of the name into the empty
        // initial name.
        QCOMPARE(h->frame->dbteNameOrig->text(), name.left(100));
        QVERIFY(h->frame->CommitLicense());
        QCOMPARE(h->StoredValue(41, QStringLiteral("Name")).toString(), name.trimmed());
        QCOMPARE(h->StoredValue(41, QStringLiteral("FirstLicName")).toString(), name.left(100));
        // A name already there is kept.
        h->Enter(h->frame->dbteNameOrig, QStringLiteral("Свой"));
        h->Enter(h->frame->dbmeNumberOrig, QStringLiteral("99999"));
        QCOMPARE(h->frame->FieldValue(QStringLiteral("FirstLicName")).toString(), QStringLiteral("Свой"));
    }

    void ctrlDeleteClearsTheInitialLicence_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("field");
        QTest::newRow("series") << "mreSeriesOrig"
                                << "FirstLicSeries";
        QTest::newRow("type") << "dbcbTypeOrig"
                              << "FirstLicType";
        QTest::newRow("registration date") << "dbdeDateFirstLicRegDate"
                                           << "FirstLicRegDate";
    }
    void ctrlDeleteClearsTheInitialLicence()
    {
        QFETCH(QString, editor);
        QFETCH(QString, field);
        Open(44);
        // Ctrl+Delete in the focused editor empties its field before any commit.
        auto* widget = h->frame->findChild<QWidget*>(editor);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(h->frame->FieldValue(field).isNull());
        QVERIFY(h->frame->CommitLicense());
        QVERIFY(h->StoredValue(44, field).isNull());
    }

    void numberMask_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("stored");
        // Only digits are taken, at most six: 12а34b5678 keeps 123456 and drops the letters, the 7
        // and the 8.
        QTest::newRow("letters and a seventh digit are refused")
            << "12а34b5678"
            << "123456" << QVariant(QStringLiteral("123456"));
        QTest::newRow("five digits") << "00042"
                                     << "00042" << QVariant(QStringLiteral("00042"));
        // The dash is dropped and the 3 after it is kept.
        QTest::newRow("a dash after digits is refused") << "12-3"
                                                        << "123" << QVariant(QStringLiteral("123"));
        // Dashes show as --- and store null.
        QTest::newRow("dashes mean no number") << "----"
                                               << "---" << QVariant();
    }
    void numberMask()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QVariant, stored);
        Open(44);
        // The current and initial number editors get the same typing and must behave alike, and
        // Return ends each entry.
        for (QLineEdit* edit : {h->frame->dbmeNumber, h->frame->dbmeNumberOrig}) {
            edit->setFocus();
            edit->selectAll();
            TEditCompanyHarness::Type(edit, typed);
            QCOMPARE(edit->text(), shown);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QVERIFY(h->frame->CommitLicense());
        QCOMPARE(h->StoredValue(44, QStringLiteral("Number")), stored);
        QCOMPARE(h->StoredValue(44, QStringLiteral("FirstLicNumber")), stored);
        QCOMPARE(h->frame->dbmeNumber->text(), stored.isNull() ? QStringLiteral("---") : stored.toString());
    }

    void commitsTheTextBeingTyped_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("licence switch") << false;
        QTest::newRow("save or export") << true;
    }
    void commitsTheTextBeingTyped()
    {
        QFETCH(bool, all);
        Open(41);
        h->frame->dbcbProductType->setFocus();
        h->frame->dbcbProductType->lineEdit()->selectAll();
        // The text is only typed, never confirmed by Return or by leaving the field, yet both
        // commits must store it.
        TEditCompanyHarness::Type(h->frame->dbcbProductType, QStringLiteral("нефть и газ"));
        QVERIFY(all ? h->frame->CommitAll() : h->frame->CommitLicense());
        QCOMPARE(h->StoredValue(41, QStringLiteral("ProductType")).toString(), QStringLiteral("нефть и газ"));
        QVERIFY(h->dm->Modified);
    }

    void commitAllDiscardsANewLicence()
    {
        Open(41);
        Open(QVariant());
        // With a series and a type but no number the key is incomplete, so the licence is still
        // unstored when CommitAll runs.
        QVERIFY(TLicenceHarness::Pick(h->frame->mreSeries, QStringLiteral("ХМН")));
        QVERIFY(TLicenceHarness::Pick(h->frame->dbcbType, QStringLiteral("НЭ")));
        const int before = h->Count(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo"));
        QVERIFY(h->frame->CommitAll());
        QVERIFY(!h->frame->Inserting());
        // The host's list is rebuilt once with a null id, and no row is added.
        QCOMPARE(h->host.rebuilt, QVariantList{QVariant()});
        QCOMPARE(h->Count(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")), before);
    }

    void validateLicense_data()
    {
        QTest::addColumn<QString>("change"); // SQL on licence 41 before it is opened
        // visible is whether the host shows the page, and editor is the object name that must get
        // focus and the red flash.
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("message"); // empty: the licence passes
        QTest::addColumn<QString>("editor");
        const QString required = kRequired;
        QTest::newRow("complete") << "" << true << ""
                                  << "";
        QTest::newRow("no number") << "Number = NULL" << true << required << "dbmeNumber";
        QTest::newRow("no type") << "Type = NULL" << true << required << "dbcbType";
        QTest::newRow("no subject") << "ID_Subject = NULL" << true << required << "dblcbSubject";
        QTest::newRow("no registration date") << "DateBegin = NULL" << true << required << "dbdeDateBegin";
        QTest::newRow("blank name") << "Name = '  '" << true << required << "dbteName";
        QTest::newRow("dashes as mineral") << "ProductType = '--'" << true << required << "dbcbProductType";
        QTest::newRow("no state") << "ID_State = NULL" << true << required << "dblcbState";
        // State 7 requires an annulment date, and the next row shows that state 8 does not.
        QTest::newRow("ended without annulment date")
            << "ID_State = 7" << true << required << "dbdeDateAnnulation";
        QTest::newRow("suspended needs no annulment date") << "ID_State = 8" << true << ""
                                                           << "";
        QTest::newRow("registration in the future")
            << "DateBegin = '2016-07-16'" << true << kFuture << "dbdeDateBegin";
        // This wording differs from kEndBeforeBegin, the text shown at entry.
        QTest::newRow("end before registration")
            << "DateEnd = '2010-04-30'" << true
            << "Дата окончания лицензии не может быть меньше даты регистрации лицензии!"
            << "dbdeDateEnd";
        // A name alone is not a complete initial licence, and focus goes to its series.
        QTest::newRow("only the initial name")
            << "FirstLicName = 'Первый'" << true << "Не заполнены сведения о первоначальной лицензии!"
            << "mreSeriesOrig";
        // Series, number and type without a registration date fail on the date.
        QTest::newRow("initial licence without registration date")
            << "FirstLicSeries = 'ХМН', FirstLicNumber = '1', FirstLicType = 'НП'" << true
            << "Не заполнены сведения о первоначальной лицензии!"
            << "dbdeDateFirstLicRegDate";
        // All four initial fields without a name pass, so the name is not required.
        QTest::newRow("initial licence without its name")
            << "FirstLicSeries = 'ХМН', FirstLicNumber = '1', FirstLicType = 'НП', FirstLicRegDate = "
               "'2000-01-01'"
            << true << ""
            << "";
        // On a hidden page the check still fails but shows nothing and moves no focus; the message
        // column only marks the failure, so x stands for any non-empty text.
        QTest::newRow("page not shown: no message") << "Number = NULL" << false << required << "dbmeNumber";
        QTest::newRow("page not shown: wrong date, no message") << "DateEnd = '2010-04-30'" << false << "x"
                                                                << "dbdeDateEnd";
    }
    void validateLicense()
    {
        QFETCH(QString, change);
        QFETCH(bool, visible);
        QFETCH(QString, message);
        QFETCH(QString, editor);
        // The change is made in SQL before opening, so the editor loads the altered row.
        if (!change.isEmpty())
            h->dm->ExecSQL(QStringLiteral("UPDATE LicenseInfo SET ") + change +
                           QStringLiteral(" WHERE ID = 41"));
        Open(41);
        h->host.shown = visible;
        // Focus is moved outside first, so a passing or silent check can be seen to leave it
        // there.
        h->outside->setFocus();
        if (visible && !message.isEmpty())
            h->messages.Expect(message);
        const bool passed = h->frame->ValidateLicense();
        QCOMPARE(passed, message.isEmpty());
        if (passed || !visible) {
            QVERIFY(h->messages.shown.isEmpty());
            QVERIFY(HasFocus(h->outside));
            return;
        }
        QCOMPARE(h->messages.shown.size(), 1);
        // The caption separates missing fields from wrong ones.
        QCOMPARE(h->messages.shown.first().caption,
                 message == kRequired ? QStringLiteral("Данные лицензии заполнена не полностью")
                                      : kWrongField);
        auto* widget = h->frame->findChild<QWidget*>(editor);
        QVERIFY(HasFocus(widget));
        // The editor flashes red and gets its own colour back.
        QCOMPARE(widget->palette().color(QPalette::Base), QColor(Qt::red));
        QTRY_VERIFY(widget->palette().color(QPalette::Base) != QColor(Qt::red));
    }

    void stageDatesAgainstTheEnd_data()
    {
        QTest::addColumn<QString>("dateEnd");
        QTest::addColumn<QString>("message"); // empty: passes
        QTest::newRow("planned after the end") << "2035-05-01"
                                               << "Дата, установленная в лицензии, проектном документе, не "
                                                  "может превышать дату окончания лицензии!";
        QTest::newRow("licence without end") << ""
                                             << "";
    }
    void stageDatesAgainstTheEnd()
    {
        QFETCH(QString, dateEnd);
        QFETCH(QString, message);
        Open(41); // adds the stage rows
        // Stage rows whose job type is in category 9 are planned for 2036-01-01, which is after
        // the end date of 2035-05-01 in the first row; the second row removes the end date.
        h->dm->ExecSQL(
            QStringLiteral("UPDATE ProjectsInfo SET DatePlan = '2036-01-01' WHERE ID_LicenseInfo = 41 "
                           "AND ID_JobType IN (SELECT ID FROM JobTypes WHERE ID_JobCategory = 9)"));
        h->dm->ExecSQL(
            QStringLiteral("UPDATE LicenseInfo SET DateEnd = ") +
            (dateEnd.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + dateEnd + QLatin1Char('\'')) +
            QStringLiteral(" WHERE ID = 41"));
        // Opened again so the editor reads the changed rows.
        Open(41);
        if (!message.isEmpty())
            h->messages.Expect(message);
        QCOMPARE(h->frame->ValidateLicense(), message.isEmpty());
        // Hidden, the same check fails without a word.
        h->host.shown = false;
        QCOMPARE(h->frame->ValidateLicense(), message.isEmpty());
    }

    void wheelScrollsThePage()
    {
        // A short window makes the page scrollable, and its range must exceed 60.
        h->window.resize(760, 250);
        Open(41);
        QApplication::processEvents();
        QScrollBar* bar = h->frame->sbMain->verticalScrollBar();
        QVERIFY(bar->maximum() > 60);
        const int state = h->frame->dblcbState->currentIndex();
        // The wheel is sent once over the state combo and once over the viewport. Each time one
        // notch down (delta -120) moves the bar by exactly 30, and the combo's index never
        // changes.
        for (QWidget* target : {static_cast<QWidget*>(h->frame->dblcbState), h->frame->sbMain->viewport()}) {
            const int before = bar->value();
            const QPointF at(5, 5);
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
            QCOMPARE(bar->value(), before + 30);
        }
        QCOMPARE(h->frame->dblcbState->currentIndex(), state);
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init and cleanup around
// every test function.
QTEST_MAIN(TestEditLicense)
#include "TestEditLicense.moc"
