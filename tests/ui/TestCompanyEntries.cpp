/*
 * Tests the company editor's person-name editors, its legal-form list and its save, each case on a
 * fresh TEditCompanyHarness. The name cases type key by key through the harness, compare what the
 * editor shows once refused keys are dropped, then move the focus to the harness's outside line
 * edit, where a refused entry must raise its scripted message. Accepted entries are committed and
 * read back from the one Companys row. The save case sends keys with the focus elsewhere and
 * checks that CommitCompany writes the shown text and stops on a pattern breach. The legal-form
 * case reads CompanyEntryLists directly, with no window.
 */
#include "EditCompanyHarness.h"
#include "ui/CompanyEntryLists.h"
#include "ui/DropDownBox.h"

// The person names of the company editor (typed key by key and left), the legal-form list,
// and a save that writes what every editor shows, focus events or not.
class TestCompanyEntries : public QObject
{
    Q_OBJECT
private slots:
    // Each row names an editor by object name, the text typed, what the editor shows after the
    // pattern drops the keys it refuses, and whether leaving the editor accepts the result; for
    // example "Ив an4ов" loses the blank, "a", "n" and "4" and shows "Ивов".
    void namePatterns_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // after the keys the pattern refuses
        QTest::addColumn<bool>("accepted"); // when the editor is left
        QTest::newRow("Пётр keeps its ё") << "dbmeDirectorName"
                                          << "Пётр"
                                          << "Пётр" << true;
        QTest::newRow("Алёна keeps its ё") << "dbmeContactPersName"
                                           << "Алёна"
                                           << "Алёна" << true;
        QTest::newRow("Королёв keeps its ё") << "dbmeDirectorSurname"
                                             << "Королёв"
                                             << "Королёв" << true;
        QTest::newRow("capital Ё at the start") << "dbmeContactPersSurname"
                                                << "Ёлкин"
                                                << "Ёлкин" << true;
        QTest::newRow("double surname with a hyphen") << "dbmeContactPersSurname"
                                                      << "Фёдорова-Соколова"
                                                      << "Фёдорова-Соколова" << true;
        QTest::newRow("patronymic with ё") << "dbmeDirectorMiddle"
                                           << "Пётровна"
                                           << "Пётровна" << true;
        QTest::newRow("two letters are enough") << "dbmeDirectorSurname"
                                                << "Ли"
                                                << "Ли" << true;
        // A one-letter entry and a trailing hyphen are shown as typed, since each key on its own
        // fits the pattern; they are refused only when the editor is left.
        QTest::newRow("one letter is refused") << "dbmeDirectorSurname"
                                               << "Я"
                                               << "Я" << false;
        QTest::newRow("a trailing hyphen is refused") << "dbmeDirectorSurname"
                                                      << "Иванов-"
                                                      << "Иванов-" << false;
        // The second hyphen is dropped as it is typed, so "Иванов--Петров" shows "Иванов-Петров"
        // and passes.
        QTest::newRow("a second hyphen is not taken") << "dbmeContactPersSurname"
                                                      << "Иванов--Петров"
                                                      << "Иванов-Петров" << true;
        // Once two parts exist, the further hyphen is dropped but the letters after it are still
        // taken, so "Сидоров" runs straight on from "Корсаков".
        QTest::newRow("a third part is not taken") << "dbmeDirectorSurname"
                                                   << "Римский-Корсаков-Сидоров"
                                                   << "Римский-КорсаковСидоров" << true;
        QTest::newRow("a leading hyphen is not taken") << "dbmeDirectorName"
                                                       << "-Иван"
                                                       << "Иван" << true;
        QTest::newRow("blanks, latin and digits are not taken") << "dbmeDirectorSurname"
                                                                << "Ив an4ов"
                                                                << "Ивов" << true;
    }
    void namePatterns()
    {
        QFETCH(QString, editor);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, accepted);
        TEditCompanyHarness h;
        QLineEdit* edit = h.Edit(editor);
        QVERIFY(edit);
        TEditCompanyHarness::Type(edit, typed);
        QCOMPARE(edit->text(), shown);
        // The expectation must be registered before the focus moves, because the message is raised
        // while the editor is being left.
        if (!accepted)
            h.messages.Expect(QStringLiteral("Введено неверное значение!"));
        TEditCompanyHarness::MoveTo(h.outside);
        QVERIFY(h.messages.AllAnswered());
        if (accepted) {
            QVERIFY(h.frame->CommitCompany());
            // For example "dbmeDirectorName".mid(4) gives "DirectorName", the Companys column that
            // Stored reads.
            QCOMPARE(h.Stored(editor.mid(4)), QVariant(shown)); // "dbme" + the field's name
        } else {
            QCOMPARE(QApplication::focusWidget(), edit); // the focus stays in the editor
        }
    }

    // The name is written straight into the row, so the editor is filled from stored data rather
    // than from keys.
    void storedNameWithYoIsKept()
    {
        // A stored "Пётр" is shown and passes when the editor is left.
        TEditCompanyHarness h;
        h.dm->ExecSQL(QStringLiteral("UPDATE Companys SET DirectorName = 'Пётр' WHERE ID = ") +
                      QString::number(h.id));
        // The harness opened the company before the update, so it is opened again to load the new
        // value.
        h.frame->OpenCompany(h.id);
        QLineEdit* edit = h.Edit(QStringLiteral("dbmeDirectorName"));
        QCOMPARE(edit->text(), QStringLiteral("Пётр"));
        edit->setFocus(Qt::MouseFocusReason);
        TEditCompanyHarness::MoveTo(h.outside);
        QVERIFY(h.messages.AllAnswered());
    }

    // Fifty-six forms, "ООО" first and "ФПГ" last, with "АО" present exactly once and placed right
    // after "ПАО"; a duplicate or a moved "АО" fails here.
    void legalFormsOfferAoAfterPao()
    {
        const QStringList forms = CompanyEntryLists::LegalForms();
        QCOMPARE(forms.size(), 56);
        QCOMPARE(forms.indexOf(QStringLiteral("АО")), forms.indexOf(QStringLiteral("ПАО")) + 1);
        QCOMPARE(forms.count(QStringLiteral("АО")), 1);
        QCOMPARE(forms.first(), QStringLiteral("ООО"));
        QCOMPARE(forms.last(), QStringLiteral("ФПГ"));
    }

    void saveWritesWhatEveryEditorShows()
    {
        // Keys reach the editors while another control keeps the focus, as when the window was
        // not active and no focus events came: the save still writes what they show.
        TEditCompanyHarness h;
        h.outside->setFocus(Qt::OtherFocusReason);
        QLineEdit* surname = h.Edit(QStringLiteral("dbmeDirectorSurname"));
        QLineEdit* phone = h.Edit(QStringLiteral("dbmeContactPersPhone"));
        // The letters go to the editor directly, with no setFocus as Type does, so the outside
        // edit keeps the focus throughout.
        for (const QChar c : QStringLiteral("Сидоров"))
            QTest::sendKeyEvent(QTest::Click, surname, Qt::Key_unknown, QString(c), Qt::NoModifier);
        for (const QChar c : QStringLiteral("555123"))
            QTest::sendKeyEvent(QTest::Click, phone, Qt::Key(Qt::Key_0 + c.digitValue()), QString(c),
                                Qt::NoModifier);
        auto* job = h.frame->findChild<TDropDownBox*>(QStringLiteral("dbcbContactPersJob"));
        QVERIFY(job);
        // setEditText changes the drop-down's text without any key or focus event.
        job->setEditText(QStringLiteral("Геолог"));
        QCOMPARE(surname->text(), QStringLiteral("Сидоров"));
        QCOMPARE(QApplication::focusWidget(), h.outside);
        QVERIFY(h.frame->CommitCompany());
        QCOMPARE(h.Stored(QStringLiteral("DirectorSurname")), QVariant(QStringLiteral("Сидоров")));
        QCOMPARE(h.Stored(QStringLiteral("ContactPersPhone")), QVariant(QStringLiteral("555123")));
        QCOMPARE(h.Stored(QStringLiteral("ContactPersJob")), QVariant(QStringLiteral("Геолог")));
        // The harness cleared Modified after its insert, so true here shows that the commit marked
        // the data changed.
        QVERIFY(h.dm->Modified);

        // An entry that breaks its pattern stops the save with its message, wherever the focus is.
        for (const QChar c : QStringLiteral("Я"))
            QTest::sendKeyEvent(QTest::Click, h.Edit(QStringLiteral("dbmeDirectorName")), Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
        // No focus change checks this one-letter name, so the message can come only from
        // CommitCompany itself.
        h.messages.Expect(QStringLiteral("Введено неверное значение!"));
        QVERIFY(!h.frame->CommitCompany());
        QVERIFY(h.messages.AllAnswered());
        // The first commit left DirectorName NULL, and the refused commit must not have written
        // "Я" into it.
        QVERIFY(h.Stored(QStringLiteral("DirectorName")).isNull());
    }
};

// QTEST_MAIN creates the application and runs the private slots in order, each data-driven one
// once per row.
QTEST_MAIN(TestCompanyEntries)
#include "TestCompanyEntries.moc"
