/*
 * Drives the company editor frame through TEditCompanyHarness the way a user would, then checks
 * both what the editors show and what the harness reads back from the stored row. Every test body
 * builds its own harness; the data-driven bodies find their editor by object name and take the
 * column name from the rest of that name. Message boxes are scripted: a test calls Expect before
 * the action that raises one, then checks AllAnswered and the shown list. The row is written when
 * focus leaves the page, on CommitCompany, or before OpenCompany shows another row.
 */
#include "EditCompanyHarness.h"

#include "data/SqlLiterals.h"
#include "ui/DropDownBox.h"
#include "ui/EditorStyles.h"

#include <QAbstractItemView>
#include <QScrollArea>
#include <QScrollBar>

// The company editor driven as the user drives it: typing, refused keys, leaving editors,
// correction proposals, the year check, the required fields and the row written and read back.
class TestEditCompany : public QObject
{
    Q_OBJECT
private slots:
    // Text that mixes quotes, semicolons and SQL words goes into editors of every kind by typing,
    // pasting or choosing. The row is then checked twice, once as stored and once by reopening it,
    // so any change made to the text on the way in or on the way out shows up as a mismatch.
    void editsReachTheRowUnchanged()
    {
        TEditCompanyHarness h;
        QVERIFY(h.active);
        TEditCompanyFrame& f = *h.frame;
        // A fresh harness starts unmodified, so the check after the first keystroke shows that
        // typing alone set Modified.
        QVERIFY(!h.dm->Modified);

        // Plain text: every change reaches the row as typed; the first key sets Modified.
        TEditCompanyHarness::Type(f.dbtePostalHouse, QStringLiteral("12'\"; DELETE FROM Companys; --"));
        QVERIFY(h.dm->Modified);
        // One keystroke is enough to put the frame into editing, before any editor is left.
        QVERIFY(f.IsEditing());
        // Keys refused in these two are pasted.
        TEditCompanyHarness::Paste(f.dbteHoldingTitle, QStringLiteral("'); DROP TABLE Companys; --"));
        TEditCompanyHarness::Type(f.dbtePostalOffice, QStringLiteral("офис \"А\" ' OR 1=1"));
        TEditCompanyHarness::Type(f.dbteName, QStringLiteral("Восток"));
        // Masked editors take their entry when left.
        TEditCompanyHarness::Type(f.dbmeDirectorSurname, QStringLiteral("Иванов"));
        TEditCompanyHarness::Type(f.dbmeContactPersPhone, QStringLiteral("123456"));
        TEditCompanyHarness::Type(f.dbmeContactPersEmail, QStringLiteral("info@vostok-neft.ru"));
        // Drop-downs: a typed text, a chosen entry.
        TEditCompanyHarness::Type(f.dbcbDirectorJob, QStringLiteral("Директор \"по\" 'связям' SELECT"));
        // The list is opened and its third entry (index 2) is clicked, and that entry must read
        // ЗАО, so this step depends on the order of the legal-form list.
        f.dbcbLegalForm->setFocus();
        f.dbcbLegalForm->showPopup();
        QAbstractItemView* legalForms = f.dbcbLegalForm->view();
        QTest::mouseClick(legalForms->viewport(), Qt::LeftButton, {},
                          legalForms->visualRect(legalForms->model()->index(2, 0)).center());
        QCOMPARE(f.dbcbLegalForm->currentText(), QStringLiteral("ЗАО"));
        // The ownership form list writes the code its text editor shows.
        f.dblcbkodOKFS->setFocus();
        // One Down key selects an entry. Its item data is the code, and that code must show up in
        // the text editor beside the list and must not be empty.
        QTest::keyClick(f.dblcbkodOKFS, Qt::Key_Down);
        QCOMPARE(f.dbtekodOKFS->text(), f.dblcbkodOKFS->currentData().toString());
        QVERIFY(!f.dbtekodOKFS->text().isEmpty());
        // The test doesn't fix which entry Down lands on, so the name is kept for comparing after
        // reopening.
        const QString chosenForm = f.dblcbkodOKFS->currentText();

        h.outside->setFocus(); // leaving the page writes the row
        QVERIFY(!f.IsEditing());
        QCOMPARE(h.Stored(QStringLiteral("PostalHouse")).toString(),
                 QStringLiteral("12'\"; DELETE FROM Companys; --"));
        QCOMPARE(h.Stored(QStringLiteral("HoldingTitle")).toString(),
                 QStringLiteral("'); DROP TABLE Companys; --"));
        QCOMPARE(h.Stored(QStringLiteral("DirectorSurname")).toString(), QStringLiteral("Иванов"));
        QCOMPARE(h.Stored(QStringLiteral("ContactPersPhone")).toString(), QStringLiteral("123456"));
        QCOMPARE(h.Stored(QStringLiteral("LegalForm")).toString(), QStringLiteral("ЗАО"));
        QCOMPARE(h.Stored(QStringLiteral("kodOKFS")).toString(), f.dbtekodOKFS->text());
        // No year was typed here; the stored year comes from the value the year editor starts
        // with.
        QCOMPARE(h.Stored(QStringLiteral("YearInfo")).toInt(), 2016);

        // Reopened, every editor shows the row as written.
        f.OpenCompany(0);
        // Opening id 0 shows no row: the editors are empty and disabled. Switching away and back
        // makes every editor reload from storage rather than keep what was typed.
        QVERIFY(f.dbteName->text().isEmpty());
        QVERIFY(!f.dbteName->isEnabled());
        f.OpenCompany(h.id);
        QCOMPARE(f.dbtePostalHouse->text(), QStringLiteral("12'\"; DELETE FROM Companys; --"));
        QCOMPARE(f.dbteHoldingTitle->text(), QStringLiteral("'); DROP TABLE Companys; --"));
        QCOMPARE(f.dbtePostalOffice->text(), QStringLiteral("офис \"А\" ' OR 1=1"));
        QCOMPARE(f.dbteName->text(), QStringLiteral("Восток"));
        QCOMPARE(f.dbmeDirectorSurname->text(), QStringLiteral("Иванов"));
        QCOMPARE(f.dbmeContactPersEmail->text(), QStringLiteral("info@vostok-neft.ru"));
        QCOMPARE(f.dbcbDirectorJob->currentText(), QStringLiteral("Директор \"по\" 'связям' SELECT"));
        QCOMPARE(f.dbcbLegalForm->currentText(), QStringLiteral("ЗАО"));
        QCOMPARE(f.dbteYearInfo->text(), QStringLiteral("2016"));
        QCOMPARE(f.dblcbkodOKFS->currentText(), chosenForm);
        // Loading a row doesn't count as editing.
        QVERIFY(!f.IsEditing());

        // A typed code selects its ownership form; a code without one leaves the list empty.
        f.dbtekodOKFS->selectAll();
        // With all of the old code selected, typing 16 replaces it, and the list follows to the
        // entry whose data is 16.
        TEditCompanyHarness::Type(f.dbtekodOKFS, QStringLiteral("16"));
        QCOMPARE(f.dblcbkodOKFS->currentData().toInt(), 16);
        // Two Backspaces clear the two-digit code, so 99 goes into an empty editor. No entry
        // carries 99, so the list is left with no selection.
        QTest::keyClick(f.dbtekodOKFS, Qt::Key_Backspace);
        QTest::keyClick(f.dbtekodOKFS, Qt::Key_Backspace);
        TEditCompanyHarness::Type(f.dbtekodOKFS, QStringLiteral("99"));
        QCOMPARE(f.dblcbkodOKFS->currentIndex(), -1);

        // The Delete key empties the ownership form; the text editor follows.
        f.dblcbkodOKFS->setFocus();
        // The link also works the other way: clearing the list with Delete empties the code
        // editor.
        QTest::keyClick(f.dblcbkodOKFS, Qt::Key_Delete);
        QVERIFY(f.dbtekodOKFS->text().isEmpty());
        QCOMPARE(f.dblcbkodOKFS->currentIndex(), -1);
        // CommitCompany writes without leaving the page. The emptied code is stored as null, not
        // as an empty string.
        f.CommitCompany();
        QVERIFY(h.Stored(QStringLiteral("kodOKFS")).isNull());
        // No message box was raised at any point in this test.
        QVERIFY(h.messages.shown.isEmpty());
    }

    // Rows where blanks at the ends must survive: an entry chosen from the director's job list
    // with a trailing blank, and an office typed with a blank on each side.
    void blanksReachTheRow_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chosen"); // from the list, else typed
        QTest::newRow("director's job listed with a trailing blank") << "dbcbDirectorJob"
                                                                     << "Генеральный Менеджер " << true;
        QTest::newRow("office typed between blanks") << "dbtePostalOffice"
                                                     << " 12 " << false;
    }

    // The column name is the editor name after its four-character prefix, so dbtePostalOffice
    // gives PostalOffice. For a line editor box is null, so the final comparison falls back to the
    // QLineEdit text.
    void blanksReachTheRow()
    {
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(bool, chosen);
        TEditCompanyHarness h;
        auto* widget = h.frame->findChild<QWidget*>(editor);
        auto* box = qobject_cast<QComboBox*>(widget);
        // Choose reports whether the text was found in the list; a false result fails the test
        // here rather than typing the text instead.
        if (chosen)
            QVERIFY(TEditCompanyHarness::Choose(box, text));
        else
            TEditCompanyHarness::Type(widget, text);
        h.outside->setFocus();
        QCOMPARE(h.Stored(editor.mid(4)).toString(), text);
        h.frame->OpenCompany(h.id);
        QCOMPARE(box ? box->currentText() : static_cast<QLineEdit*>(widget)->text(), text);
    }

    // Each row types its keys one at a time and gives the text that must remain, so every refused
    // key simply leaves no trace.
    void refusedKeystrokes_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name refuses quotes") << "dbteName"
                                             << "Ро\"ма'шка"
                                             << "Ромашка";
        QTest::newRow("holding refuses quotes") << "dbteHoldingTitle"
                                                << "\"Лукойл'"
                                                << "Лукойл";
        // Letters, the blank and the dash are refused, and 2, 0, 1, 5 are taken. The final 6 would
        // be a fifth digit, so the result is 2015.
        QTest::newRow("year takes four digits") << "dbteYearInfo"
                                                << "2a0 1-56"
                                                << "2015";
        // From "1a1.-2 " the letter, the dash and the trailing blank are dropped, which leaves
        // 11.2.
        QTest::newRow("activity code takes digits and points") << "dbcbkodOKBAD"
                                                               << "1a1.-2 "
                                                               << "11.2";
        QTest::newRow("legal-form code takes digits") << "dbtekodOKOPF"
                                                      << "12x34.5"
                                                      << "12345";
        QTest::newRow("ownership code takes two digits") << "dbtekodOKFS"
                                                         << "1a23"
                                                         << "12";
        // The Latin A and the blank are refused, while Cyrillic letters including Ё are kept.
        QTest::newRow("surname refuses latin and blanks, takes Ё") << "dbmeDirectorSurname"
                                                                   << "ИвAнов Ёж"
                                                                   << "ИвновЁж";
        // The eighth digit is refused once seven are in the editor.
        QTest::newRow("city code stops at seven digits") << "dbmeContactPersCityCode"
                                                         << "12345678"
                                                         << "1234567";
        QTest::newRow("phone refuses dashes") << "dbmeContactPersPhone"
                                              << "12-34"
                                              << "1234";
        QTest::newRow("territory code refuses letters") << "dbmekodOKATO"
                                                        << "12a3"
                                                        << "123";
        QTest::newRow("organisation code takes points") << "dbmekodOKPO"
                                                        << "12.34x"
                                                        << "12.34";
        // The first at sign is taken and the second is refused, so the c that follows it joins the
        // domain directly.
        QTest::newRow("e-mail refuses a second at sign") << "dbmeContactPersEmail"
                                                         << "a@b@c"
                                                         << "a@bc";
    }

    // The year editor starts with a value (nonNumberInYear shows it), so it is cleared first.
    // Otherwise the keys would be added to a year that already has four digits.
    void refusedKeystrokes()
    {
        QFETCH(QString, editor);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        TEditCompanyHarness h;
        h.frame->dbteYearInfo->clear();
        auto* widget = h.frame->findChild<QWidget*>(editor);
        QVERIFY(widget);
        TEditCompanyHarness::Type(widget, keys);
        // The activity code editor is a drop-down, so its edit text is read through currentText.
        auto* box = qobject_cast<QComboBox*>(widget);
        QCOMPARE(box ? box->currentText() : static_cast<QLineEdit*>(widget)->text(), shown);
    }

    // Pasting skips the per-key filters: the phone row holds dashes that typing refuses. These
    // entries are only rejected when the editor is left. Every row except the e-mail row shares
    // one message.
    void leavingWithBadEntry_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("message");
        const QString wrong = QStringLiteral("Введено неверное значение!");
        QTest::newRow("surname of one letter") << "dbmeDirectorSurname"
                                               << "И" << wrong;
        QTest::newRow("latin surname") << "dbmeContactPersName"
                                       << "Ivan" << wrong;
        QTest::newRow("patronymic with a blank") << "dbmeDirectorMiddle"
                                                 << "Пётр ович" << wrong;
        QTest::newRow("phone with dashes") << "dbmeContactPersPhone"
                                           << "12-34-56" << wrong;
        QTest::newRow("index of seven digits") << "dbmePostalIndex"
                                               << "62 000" << wrong;
        QTest::newRow("e-mail without a domain") << "dbmeContactPersEmail"
                                                 << "mail@host"
                                                 << "Вы ввели неверный e-mail! Пожалуйста, проверьте!";
    }

    // Leaving a bad entry must raise the message once and put focus back in the bad editor. A
    // commit made afterwards must raise the same message again and write nothing.
    void leavingWithBadEntry()
    {
        QFETCH(QString, editor);
        QFETCH(QString, pasted);
        QFETCH(QString, message);
        TEditCompanyHarness h;
        QLineEdit* edit = h.Edit(editor);
        TEditCompanyHarness::Paste(edit, pasted);
        // The paste lands exactly as given, with no filtering.
        QCOMPARE(edit->text(), pasted);

        h.messages.Expect(message);
        TEditCompanyHarness::MoveTo(h.frame->dbtePostalHouse);
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(h.messages.shown.value(0).text, message);
        // Focus returns to the bad editor, even though the move went to dbtePostalHouse.
        QCOMPARE(QApplication::focusWidget(), edit);

        // A write while the entry is still wrong stops with the same message.
        h.messages.Expect(message);
        h.frame->CommitCompany();
        QVERIFY(h.messages.AllAnswered());
        // The check stopped the write, so the column still reads null.
        QVERIFY(h.Stored(editor.mid(4)).isNull());
    }

    // OpenCompany returns false while a pending edit fails its check. It shows one message, stays
    // on the same id, keeps the edits in the editors and stores nothing, not even the valid
    // office.
    void openingAnotherRowKeepsEditsThatCannotBeWritten()
    {
        TEditCompanyHarness h;
        TEditCompanyHarness::Type(h.frame->dbtePostalOffice, QStringLiteral("15"));
        TEditCompanyHarness::Paste(h.frame->dbmeContactPersEmail, QStringLiteral("нет адреса"));

        h.messages.Expect(QStringLiteral("Вы ввели неверный e-mail! Пожалуйста, проверьте!"));
        // Opening id 0 would mean writing first, and the bad e-mail stops that write.
        QVERIFY(!h.frame->OpenCompany(0));
        QCOMPARE(h.messages.shown.size(), 1);
        QCOMPARE(h.frame->CompanyId(), h.id);
        QVERIFY(h.frame->IsEditing());
        QCOMPARE(h.frame->dbtePostalOffice->text(), QStringLiteral("15"));
        QVERIFY(h.Stored(QStringLiteral("PostalOffice")).isNull());

        // Mended, the edits are written before the other row is shown.
        TEditCompanyHarness::Paste(h.frame->dbmeContactPersEmail, QStringLiteral("info@example.org"));
        // Once the e-mail is mended, the same call writes every pending edit and only then shows
        // the empty page.
        QVERIFY(h.frame->OpenCompany(0));
        QCOMPARE(h.Stored(QStringLiteral("PostalOffice")).toString(), QStringLiteral("15"));
        QCOMPARE(h.Stored(QStringLiteral("ContactPersEmail")).toString(), QStringLiteral("info@example.org"));
        QCOMPARE(h.frame->dbtePostalOffice->text(), QString());
    }

    // A year containing a letter is rejected right away, while still inside the editor. The editor
    // goes back to its earlier value, which the commit then stores.
    void nonNumberInYear()
    {
        TEditCompanyHarness h;
        h.messages.Expect(QStringLiteral("Введено неверное значение! Пожалуйста, исправьте!"));
        TEditCompanyHarness::Paste(h.frame->dbteYearInfo, QStringLiteral("20x5"));
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(h.frame->dbteYearInfo->text(), QStringLiteral("2016"));
        h.frame->CommitCompany();
        QCOMPARE(h.Stored(QStringLiteral("YearInfo")).toInt(), 2016);
    }

    // Each row pastes a text and gives the proposal to expect (empty means no question), the
    // answer Yes or No, and what must be stored. Proposals remove a legal form and quotes, a
    // region, district, town or street marker, or they expand or shorten a job or company word.
    void correctionOnLeaving_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("proposal"); // empty: no question
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("stored");
        QTest::newRow("quoted name with legal form, accepted") << "dbteName"
                                                               << "ООО \"Ромашка\""
                                                               << "Ромашка" << true << "Ромашка";
        QTest::newRow("oil company, declined") << "dbteName"
                                               << "нефтяная компания Восток"
                                               << "НК Восток" << false << "нефтяная компания Восток";
        QTest::newRow("name needing nothing") << "dbteName"
                                              << "Ромашка"
                                              << "" << false << "Ромашка";
        QTest::newRow("abbreviated job, accepted") << "dbcbContactPersJob"
                                                   << "И.О. гл. геолога"
                                                   << "Исполняющий обязанности главного геолога" << true
                                                   << "Исполняющий обязанности главного геолога";
        // Unlike the contact person's job above it, the director's job gets no proposal even when
        // it is abbreviated.
        QTest::newRow("director's job is never corrected") << "dbcbDirectorJob"
                                                           << "Зам. ген. дир."
                                                           << "" << false << "Зам. ген. дир.";
        QTest::newRow("region, accepted") << "dbcbPostalArea"
                                          << "Респ. Татарстан"
                                          << "Республика Татарстан" << true << "Республика Татарстан";
        QTest::newRow("district, accepted") << "dbcbPostalDistrict"
                                            << "Тарский р-н"
                                            << "Тарский" << true << "Тарский";
        QTest::newRow("town, accepted") << "dbcbPostalCity"
                                        << "г. Омск"
                                        << "Омск" << true << "Омск";
        QTest::newRow("street, accepted") << "dbtePostalStreet"
                                          << "ул. Ленина"
                                          << "Ленина" << true << "Ленина";
    }

    // Expect is given only the part of the text that carries the proposal; the full comparison
    // further down checks the whole message.
    void correctionOnLeaving()
    {
        QFETCH(QString, editor);
        QFETCH(QString, pasted);
        QFETCH(QString, proposal);
        QFETCH(bool, accept);
        QFETCH(QString, stored);
        TEditCompanyHarness h;
        auto* widget = h.frame->findChild<QWidget*>(editor);
        TEditCompanyHarness::Paste(widget, pasted);
        // The scripted answer is Yes when the row accepts the proposal and No otherwise.
        if (!proposal.isEmpty())
            h.messages.Expect(QStringLiteral("исправить на \"") + proposal + QLatin1Char('"'),
                              accept ? mrYes : mrNo);
        TEditCompanyHarness::MoveTo(h.frame->dbtePostalHouse);
        // If a scripted box was never shown, PendingDescription names it in the failure message.
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        if (!proposal.isEmpty()) {
            const MessageBoxRequest& box = h.messages.shown.value(0);
            QCOMPARE(box.caption, QStringLiteral("Подсказка"));
            QCOMPARE(box.buttons, mbYesNo);
            QCOMPARE(box.text, QStringLiteral(
                                   "Для полного соответствия требованиям по заполнению данных, рекомендуется "
                                   "введённую строку исправить на \"") +
                                   proposal + QStringLiteral("\". Выполнить исправление автоматически?"));
        }
        // The commit writes the accepted or kept text; with No, the text stays exactly as pasted.
        h.frame->CommitCompany();
        QCOMPARE(h.Stored(editor.mid(4)).toString(), stored);
    }

    // today is the date the frame treats as the current one, year is what the row holds before it
    // is opened, and an answer of 0 goes unused when no message is expected. In the middle of the
    // year nothing is asked. Late in the year an empty year is filled with the current one after a
    // notice. Early in the year the previous year is taken as the reporting period, so a row two
    // years back is offered the previous year.
    void yearCheck_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QVariant>("year");
        QTest::addColumn<QString>("message"); // empty: nothing asked
        QTest::addColumn<int>("answer");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("July asks nothing")
            << QDate(2016, 7, 20) << QVariant(2014) << "" << 0 << QVariant(2014);
        QTest::newRow("empty in October is set")
            << QDate(2016, 10, 3) << QVariant()
            << "Год предоставления сведений не указан. Будет проставлен 2016 год" << int(mrOK)
            << QVariant(2016);
        QTest::newRow("2014 in February, corrected")
            << QDate(2016, 2, 10) << QVariant(2014)
            << "Возможно, год предоставления сведений заполнен неверно. Текущий отчётный период - 2015 год. "
               "Исправить?"
            << int(mrYes) << QVariant(2015);
        // Here Expect gets only the closing question; the row above gives a longer part of the
        // same message.
        QTest::newRow("2014 in February, kept")
            << QDate(2016, 2, 10) << QVariant(2014) << "Исправить?" << int(mrNo) << QVariant(2014);
        QTest::newRow("the right year asks nothing")
            << QDate(2016, 11, 1) << QVariant(2016) << "" << 0 << QVariant(2016);
    }

    void yearCheck()
    {
        QFETCH(QDate, today);
        QFETCH(QVariant, year);
        QFETCH(QString, message);
        QFETCH(int, answer);
        QFETCH(QVariant, stored);
        TEditCompanyHarness h;
        h.today = today;
        // The UPDATE has no WHERE, so every row in Companys gets the year. SqlValue turns the
        // QVariant into the SQL text used here.
        h.dm->ExecSQL(QStringLiteral("UPDATE Companys SET YearInfo = ") + SqlValue(year));
        // Modified is reset after the direct write, so the final check counts only what the year
        // check changed.
        h.dm->Modified = false;
        // Reopening makes the year editor show the value just written.
        h.frame->OpenCompany(h.id);
        if (!message.isEmpty())
            h.messages.Expect(message, answer);
        // The check runs when the year editor is left, so focus goes in first and then moves to
        // the name.
        h.frame->dbteYearInfo->setFocus();
        TEditCompanyHarness::MoveTo(h.frame->dbteName);
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        // A corrected year is written at once, without waiting for the page to be left.
        QCOMPARE(h.Stored(QStringLiteral("YearInfo")).isNull(), stored.isNull());
        QCOMPARE(h.Stored(QStringLiteral("YearInfo")).toInt(), stored.toInt());
        QCOMPARE(h.frame->dbteYearInfo->text(), stored.isNull() ? QString() : stored.toString());
        // Modified must be set exactly when the stored year differs from the starting one. A year
        // kept with No leaves it unset.
        QCOMPARE(h.dm->Modified, stored != year);
    }

    // ValidateCompany checks the fields in a fixed order and stops at the first failure, moving
    // focus there. The name comes first, the holding still fails on "-", and the director's middle
    // name comes last.
    void validateCompany()
    {
        TEditCompanyHarness h;
        TEditCompanyFrame& f = *h.frame;
        f.dbteYearInfo->clear();
        h.messages.Expect(QStringLiteral("Не все обязательные поля заполнены!"));
        QVERIFY(!f.ValidateCompany());
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(h.messages.shown.value(0).caption, QStringLiteral("Сохранение невозможно"));
        QCOMPARE(QApplication::focusWidget(), f.dbteName);
        // The empty editor flashes red and returns to its own colour.
        const QColor own = f.dbtePostalHouse->palette().color(QPalette::Base);
        // Right after the failed check the name shows the flash colour. QTRY_COMPARE then polls
        // until its timeout for the colour to go back.
        QCOMPARE(EditorStyles::Background(f.dbteName), EditorStyles::FlashBackground());
        QTRY_COMPARE(EditorStyles::Background(f.dbteName), own);

        // Fill every required field but the director's middle name, which is examined last.
        const QList<QPair<QWidget*, QString>> required = {
            {f.dbteName, "Ромашка"},
            {f.dbcbLegalForm, "ООО"},
            {f.dbteHoldingTitle, "-"},
            {f.dbteYearInfo, "2016"},
            {f.dbmeContactPersCityCode, "3812"},
            {f.dbmeContactPersPhone, "123456"},
            {f.dbcbContactPersJob, "Геолог"},
            {f.dbmeContactPersSurname, "Петров"},
            {f.dbmeContactPersName, "Петр"},
            {f.dbmeContactPersMiddle, "Петрович"},
            {f.dbmePostalIndex, "644000"},
            {f.dbtePostalStreet, "Ленина"},
            {f.dbtePostalHouse, "1"},
            {f.dbcbPostalCity, "Омск"},
            {f.dbmekodOKPO, "12345678"},
            {f.dbmeDirectorSurname, "Иванов"},
            {f.dbmeDirectorName, "Иван"},
        };
        h.messages.AllowAny(); // leaving the names may bring their messages; not examined here
        for (const auto& [editor, text] : required)
            TEditCompanyHarness::Paste(editor, text);
        // The list is emptied so the later isEmpty check counts only messages from this point on.
        h.messages.shown.clear();
        // Focus is put on the name, so a move to the holding can only come from ValidateCompany.
        f.dbteName->setFocus();
        QVERIFY(!f.ValidateCompany()); // "-" means no holding
        QCOMPARE(QApplication::focusWidget(), f.dbteHoldingTitle);
        TEditCompanyHarness::Paste(f.dbteHoldingTitle, QStringLiteral("Роснефть"));
        QVERIFY(!f.ValidateCompany());
        QCOMPARE(QApplication::focusWidget(), f.dbmeDirectorMiddle);
        TEditCompanyHarness::Paste(f.dbmeDirectorMiddle, QStringLiteral("Иванович"));
        // Leaving the middle name may have added a message, so the list is emptied again before
        // the passing check.
        h.messages.shown.clear();
        QVERIFY(f.ValidateCompany());
        QVERIFY(h.messages.shown.isEmpty());

        // Behind another page nothing is shown: the caller brings the page forward and asks again.
        f.dbteName->clear();
        // The check still fails on the emptied name, but a hidden frame shows no box.
        f.hide();
        QVERIFY(!f.ValidateCompany());
        QVERIFY(h.messages.shown.isEmpty());
    }

    // The legal form, name and year are joined with single blanks. Each of '/', ':' and '?'
    // becomes '_', and with no legal form there is no leading blank.
    void suggestedFileName_data()
    {
        QTest::addColumn<QString>("legalForm");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("all three") << "ООО"
                                   << "Ромашка"
                                   << "2015"
                                   << "ООО Ромашка 2015";
        QTest::newRow("characters files cannot hold") << "ЗАО"
                                                      << "Нефть/Газ: Север?"
                                                      << "2016"
                                                      << "ЗАО Нефть_Газ_ Север_ 2016";
        QTest::newRow("no legal form") << ""
                                       << "Ромашка"
                                       << "2015"
                                       << "Ромашка 2015";
    }

    void suggestedFileName()
    {
        QFETCH(QString, legalForm);
        QFETCH(QString, name);
        QFETCH(QString, year);
        QFETCH(QString, fileName);
        TEditCompanyHarness h;
        // Setting text directly skips key filters and leave checks, so SuggestedFileName sees the
        // strings exactly as given.
        h.frame->dbcbLegalForm->setEditText(legalForm);
        h.frame->dbteName->setText(name);
        h.frame->dbteYearInfo->setText(year);
        QCOMPARE(h.frame->SuggestedFileName(), fileName);
    }

    // A wheel notch over a drop-down scrolls the page instead of stepping the list. One notch down
    // (angle delta -120) moves the bar from 0 to 30, and one notch up brings it back to 0.
    void wheelScrollsThePage()
    {
        TEditCompanyHarness h;
        QScrollBar* bar = h.frame->sbMain->verticalScrollBar();
        // The page needs more scroll room than the 30-pixel step, so that the maximum doesn't cut
        // the step short.
        QVERIFY(bar->maximum() > 60);
        TDropDownBox* box = h.frame->dbcbLegalForm;
        // Index 0 is the starting point for checking afterwards that the wheel didn't change the
        // selection.
        box->setCurrentIndex(0);
        const QPoint local = box->rect().center();
        // The pixel delta is left empty and only the angle delta is set, as a mouse wheel reports
        // it.
        QWheelEvent wheel(local, box->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(bar->value(), 30);
        QCOMPARE(box->currentIndex(), 0); // the drop-down did not step on
        QWheelEvent back(local, box->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &back);
        QCOMPARE(bar->value(), 0);
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEditCompany)
#include "TestEditCompany.moc"
