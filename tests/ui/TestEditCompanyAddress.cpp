/*
 * Drives the company editor's postal address widgets through the harness in two modes and checks
 * what they show and, after CommitCompany, what the company row holds. A default harness has no
 * classifier, and its region and settlement lists come from the sAreas and sCities tables. A
 * harness built with true has the classifier, which fills region, district, settlement, index and
 * telephone code. Each test acts on the widgets as a user would, with Paste, Type, Choose and
 * MoveTo, and opens and closes a list before reading its entries. The data-driven test pairs a
 * _data function that declares columns and rows with a body that fetches them by the same names.
 */
#include "EditCompanyHarness.h"

#include "ui/DropDownBox.h"

// The address lists and look-ups of the company editor, with and without the address
// classifier beside the program.
class TestEditCompanyAddress : public QObject
{
    Q_OBJECT
private slots:
    void plainModeLists()
    {
        TEditCompanyHarness h;
        TEditCompanyFrame& f = *h.frame;
        // A default harness is in plain mode, so every list below comes from the reference tables.
        QVERIFY(!f.HasAddressClassifier());

        f.dbcbPostalArea->showPopup();
        f.dbcbPostalArea->hidePopup();
        // The region list must hold exactly as many entries as sAreas has rows.
        const QStringList regions = TEditCompanyHarness::Entries(f.dbcbPostalArea);
        QCOMPARE(regions.size(),
                 h.dm->QuerySystemValue(QStringLiteral("SELECT COUNT(*) FROM sAreas")).toInt());
        QVERIFY(regions.contains(QStringLiteral("Тюменская")));
        // Sorting a copy case-insensitively and comparing it with the original fails on any entry
        // out of order, so the list must already be in that order.
        QStringList sorted = regions;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(regions, sorted);

        // The settlements of the region shown; opening the list empties the settlement text.
        QVERIFY(TEditCompanyHarness::Choose(f.dbcbPostalArea, QStringLiteral("Тюменская")));
        // The region is listed as the form wants it: leaving it proposes no correction.
        TEditCompanyHarness::Paste(f.dbcbPostalCity, QStringLiteral("Ишим"));
        // No message box is left unanswered after the settlement entry, which is how the test sees
        // that no correction of the region was proposed.
        QVERIFY(h.messages.AllAnswered());
        f.dbcbPostalCity->showPopup();
        QVERIFY(f.dbcbPostalCity->currentText().isEmpty());
        // The list is compared exactly, so a settlement from another region or a repeated entry
        // fails.
        QCOMPARE(TEditCompanyHarness::Entries(f.dbcbPostalCity),
                 QStringList({QStringLiteral("Тобольск"), QStringLiteral("Тюмень")}));
        f.dbcbPostalCity->hidePopup();

        // Choosing a settlement fills neither index nor telephone code in this mode.
        QVERIFY(TEditCompanyHarness::Choose(f.dbcbPostalCity, QStringLiteral("Тюмень")));
        QVERIFY(f.dbmePostalIndex->text().isEmpty());
        QVERIFY(f.dbmeContactPersCityCode->text().isEmpty());

        // A region without settlements offers every settlement; districts are free text.
        TEditCompanyHarness::Paste(f.dbcbPostalArea, QStringLiteral("Нет такой области"));
        f.dbcbPostalCity->showPopup();
        f.dbcbPostalCity->hidePopup();
        // An unknown region falls back to all settlements, and COUNT(DISTINCT Title) means a name
        // found in several regions is listed once.
        QCOMPARE(f.dbcbPostalCity->count(),
                 h.dm->QuerySystemValue(QStringLiteral("SELECT COUNT(DISTINCT Title) FROM sCities")).toInt());
        f.dbcbPostalDistrict->showPopup();
        f.dbcbPostalDistrict->hidePopup();
        // Opening the district list yields zero entries in this mode.
        QCOMPARE(f.dbcbPostalDistrict->count(), 0);
    }

    void plainModeLookUps()
    {
        TEditCompanyHarness h;
        TEditCompanyFrame& f = *h.frame;
        // The postal index names the settlement when it is empty.
        TEditCompanyHarness::Paste(f.dbmePostalIndex, QStringLiteral("625000"));
        // Moving focus to the house field ends the index entry, and the settlement is checked only
        // after that.
        TEditCompanyHarness::MoveTo(f.dbtePostalHouse);
        QCOMPARE(f.dbcbPostalCity->currentText(), QStringLiteral("Тюмень"));
        // ...and never replaces one already there.
        TEditCompanyHarness::Paste(f.dbmePostalIndex, QStringLiteral("644000"));
        TEditCompanyHarness::MoveTo(f.dbtePostalHouse);
        QCOMPARE(f.dbcbPostalCity->currentText(), QStringLiteral("Тюмень"));

        // The telephone code does the same.
        TEditCompanyHarness::Paste(f.dbcbPostalCity, QString());
        // The settlement was emptied just before, so the code look-up has an empty field to fill.
        TEditCompanyHarness::Paste(f.dbmeContactPersCityCode, QStringLiteral("3812"));
        TEditCompanyHarness::MoveTo(f.dbtePostalHouse);
        QCOMPARE(f.dbcbPostalCity->currentText(), QStringLiteral("Омск"));

        // An index without a settlement leaves it empty.
        TEditCompanyHarness::Paste(f.dbcbPostalCity, QString());
        // 999999 matches no settlement, so the field stays empty rather than naming one.
        TEditCompanyHarness::Paste(f.dbmePostalIndex, QStringLiteral("999999"));
        TEditCompanyHarness::MoveTo(f.dbtePostalHouse);
        QVERIFY(f.dbcbPostalCity->currentText().isEmpty());

        // The index and code are stored as typed, and the empty settlement is stored as NULL, not
        // as an empty string.
        f.CommitCompany();
        QCOMPARE(h.Stored(QStringLiteral("PostalIndex")).toString(), QStringLiteral("999999"));
        QCOMPARE(h.Stored(QStringLiteral("ContactPersCityCode")).toString(), QStringLiteral("3812"));
        QVERIFY(h.Stored(QStringLiteral("PostalCity")).isNull());
    }

    void higherLevelClearsLowerOnes()
    {
        TEditCompanyHarness h;
        // A full region, district and settlement triple is written straight to the table, and
        // OpenCompany then loads it into the editor.
        h.dm->ExecSQL(QStringLiteral("UPDATE Companys SET PostalArea = 'Омская', PostalDistrict = 'Тарский', "
                                     "PostalCity = 'Тара'"));
        h.frame->OpenCompany(h.id); // showing the row is no change
        TEditCompanyFrame& f = *h.frame;
        QCOMPARE(f.dbcbPostalCity->currentText(), QStringLiteral("Тара"));

        // Appending two letters is enough to change the district, which empties the settlement
        // below it but leaves the region above it alone.
        TEditCompanyHarness::Type(f.dbcbPostalDistrict, QStringLiteral("ий"));
        QCOMPARE(f.dbcbPostalCity->currentText(), QString());
        QCOMPARE(f.dbcbPostalArea->currentText(), QStringLiteral("Омская"));
        TEditCompanyHarness::Paste(f.dbcbPostalCity, QStringLiteral("Тара"));
        // The settlement is filled again first, so that the test sees it emptied by the region
        // edit rather than left over from the step before.
        TEditCompanyHarness::Type(f.dbcbPostalArea, QStringLiteral(" обл"));
        QVERIFY(f.dbcbPostalDistrict->currentText().isEmpty());
        QVERIFY(f.dbcbPostalCity->currentText().isEmpty());
        // Emptied levels are written as NULL.
        f.CommitCompany();
        QVERIFY(h.Stored(QStringLiteral("PostalDistrict")).isNull());
        QVERIFY(h.Stored(QStringLiteral("PostalCity")).isNull());
    }

    void classifierCodeLookUp_data()
    {
        // Columns: the telephone code entered, an index entered first (empty for none), the
        // region, district and settlement the code must fill, and the index expected afterwards.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("district");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("indexAfter");
        QTest::newRow("town in a district") << "34675"
                                            << ""
                                            << "Ханты-Мансийский Автономный округ - Югра, АО"
                                            << "Советский"
                                            << "Советский"
                                            << "628240";
        // A town directly under its region leaves the district empty.
        QTest::newRow("town under its region") << "3452"
                                               << ""
                                               << "Тюменская, обл"
                                               << ""
                                               << "Тюмень"
                                               << "625000";
        // The preset 423400 differs from the 423403 that choosing Альметьевск gives in
        // classifierChoiceFillsIndexAndCode, so an unchanged 423400 shows that the code look-up
        // did not overwrite it.
        QTest::newRow("index entered before stays") << "8553"
                                                    << "423400"
                                                    << "Татарстан, Респ"
                                                    << "Альметьевский"
                                                    << "Альметьевск"
                                                    << "423400";
        // An unknown code fills nothing.
        QTest::newRow("unknown code") << "1234"
                                      << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "";
    }

    void classifierCodeLookUp()
    {
        QFETCH(QString, code);
        QFETCH(QString, index);
        QFETCH(QString, region);
        QFETCH(QString, district);
        QFETCH(QString, city);
        QFETCH(QString, indexAfter);
        TEditCompanyHarness h(true);
        TEditCompanyFrame& f = *h.frame;
        QVERIFY(f.HasAddressClassifier());
        // The preset index is entered and left before the code is, so the index look-up runs
        // first.
        if (!index.isEmpty()) {
            TEditCompanyHarness::Paste(f.dbmePostalIndex, index);
            TEditCompanyHarness::MoveTo(f.dbtePostalHouse);
            QVERIFY(f.dbcbPostalCity->currentText().isEmpty()); // not a town of the reference tables
        }
        TEditCompanyHarness::Paste(f.dbmeContactPersCityCode, code);
        TEditCompanyHarness::MoveTo(f.dbtePostalHouse);
        QCOMPARE(f.dbcbPostalArea->currentText(), region);
        QCOMPARE(f.dbcbPostalDistrict->currentText(), district);
        QCOMPARE(f.dbcbPostalCity->currentText(), city);
        QCOMPARE(f.dbmePostalIndex->text(), indexAfter);
        // The code itself stays as typed.
        QCOMPARE(f.dbmeContactPersCityCode->text(), code);
        f.CommitCompany();
        QCOMPARE(h.Stored(QStringLiteral("PostalArea")).toString(), region);
        QCOMPARE(h.Stored(QStringLiteral("PostalCity")).toString(), city);
        QCOMPARE(h.Stored(QStringLiteral("PostalIndex")).toString(), indexAfter);
        // No message box appears for any row, including the unknown code.
        QVERIFY(h.messages.shown.isEmpty());
    }

    void classifierChoiceFillsIndexAndCode()
    {
        TEditCompanyHarness h(true);
        TEditCompanyFrame& f = *h.frame;
        // With no region yet the district list stays empty.
        f.dbcbPostalDistrict->showPopup();
        f.dbcbPostalDistrict->hidePopup();
        QCOMPARE(f.dbcbPostalDistrict->count(), 0);

        QVERIFY(TEditCompanyHarness::Choose(f.dbcbPostalArea, QStringLiteral("Татарстан, Респ")));
        f.dbcbPostalDistrict->showPopup();
        f.dbcbPostalDistrict->hidePopup();
        // Only the districts of the chosen region are listed, in this order.
        QCOMPARE(TEditCompanyHarness::Entries(f.dbcbPostalDistrict),
                 QStringList({QStringLiteral("Альметьевский"), QStringLiteral("Бугульминский")}));
        QVERIFY(TEditCompanyHarness::Choose(f.dbcbPostalDistrict, QStringLiteral("Альметьевский")));
        QVERIFY(TEditCompanyHarness::Choose(f.dbcbPostalCity, QStringLiteral("Альметьевск")));
        // Choosing the settlement fills both the index and the code.
        QCOMPARE(f.dbmePostalIndex->text(), QStringLiteral("423403"));
        QCOMPARE(f.dbmeContactPersCityCode->text(), QStringLiteral("8553"));

        // Another town never overwrites what is there.
        QVERIFY(TEditCompanyHarness::Choose(f.dbcbPostalDistrict, QStringLiteral("Бугульминский")));
        // Choosing another district empties the settlement.
        QVERIFY(f.dbcbPostalCity->currentText().isEmpty());
        QVERIFY(TEditCompanyHarness::Choose(f.dbcbPostalCity, QStringLiteral("Бугульма")));
        // After Бугульма is chosen, the index and code still hold the values from Альметьевск,
        // because they were no longer empty.
        QCOMPARE(f.dbmePostalIndex->text(), QStringLiteral("423403"));
        QCOMPARE(f.dbmeContactPersCityCode->text(), QStringLiteral("8553"));

        // Settlements directly under the region when no district is chosen.
        TEditCompanyHarness::Paste(f.dbcbPostalDistrict, QString());
        // The district was cleared by an empty paste, so the settlement list offers the region's
        // own settlements.
        f.dbcbPostalCity->showPopup();
        f.dbcbPostalCity->hidePopup();
        QCOMPARE(TEditCompanyHarness::Entries(f.dbcbPostalCity), QStringList({QStringLiteral("Казань")}));
    }

    void unusableClassifierMeansPlainMode_data()
    {
        // Each row is the raw content written as the classifier file.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("this is not a database file, just text\n");
        // A single space, not a zero-length array.
        QTest::newRow("empty file") << QByteArray(" ");
        // The program's own sys.mdb is a real database without the classifier's tables, and a
        // failed open fails the data function.
        QFile system(QStringLiteral(STAT3ZK_PROGRAM_DIR) + QStringLiteral("/sys.mdb"));
        QVERIFY(system.open(QIODevice::ReadOnly));
        QTest::newRow("database without the classifier's tables") << system.readAll();
    }

    void unusableClassifierMeansPlainMode()
    {
        QFETCH(QByteArray, content);
        // The content is written as kladr.mdb in the harness folder, as the next line checks, so
        // the case is a file that is present but unusable rather than one that is missing.
        TEditCompanyHarness h(true, content);
        QVERIFY(QFileInfo::exists(h.folder.Path() + QStringLiteral("kladr.mdb")));
        // The editor drops to plain mode without a message, and the region list still comes from
        // the reference tables.
        QVERIFY(!h.frame->HasAddressClassifier());
        h.frame->dbcbPostalArea->showPopup();
        h.frame->dbcbPostalArea->hidePopup();
        QVERIFY(TEditCompanyHarness::Entries(h.frame->dbcbPostalArea).contains(QStringLiteral("Тюменская")));
        QVERIFY(h.messages.shown.isEmpty());
    }
};

// QTEST_MAIN creates the application and runs each private slot, and the .moc include supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestEditCompanyAddress)
#include "TestEditCompanyAddress.moc"
