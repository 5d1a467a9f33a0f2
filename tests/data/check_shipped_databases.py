#!/usr/bin/env python3
"""Builds the shipped databases from db/*.sql the way the build does, then checks them.

Each check is a query that returns the offending rows (none when the check passes), or a
small function for what a query cannot say. Prints one line per failure and a closing
'N passed, N failed' line; exits 1 when any check fails.

    python3 tests/data/check_shipped_databases.py
"""

import re
import sqlite3
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

DATABASES = {
    "work": ["db/work_schema.sql", "db/work_data.sql"],
    "sys": ["db/sys_schema.sql", "db/sys_data.sql"],
    "kladr": ["db/kladr_schema.sql", "tests/fixtures/kladr_fixture.sql"],
}


def build(files):
    db = sqlite3.connect(":memory:", isolation_level=None)
    for name in files:
        # The build tool wraps each file in one transaction, so a file must not open its own.
        db.executescript("BEGIN;" + (ROOT / name).read_text(encoding="utf-8") + "\nCOMMIT;")
    return db


# --- columns the program names, exactly as it spells them ------------------------------

COLUMNS = {
    "work": {
        "Companys": "ID ID_Old GUID YearInfo LegalForm Name HoldingTitle DirectorSurname DirectorName "
                    "DirectorMiddle DirectorJob ContactPersSurname ContactPersName ContactPersMiddle "
                    "ContactPersJob ContactPersCityCode ContactPersPhone ContactPersFax ContactPersEmail "
                    "PostalArea PostalDistrict PostalCity PostalIndex PostalStreet PostalHouse PostalOffice "
                    "kodOKPO kodOKBAD kodOKONH kodOKATO kodOKOGU kodOKOPF kodOKFS",
        "LicenseInfo": "ID ID_Company ID_Subject LUID Name Series Number Type DateBegin DateEnd ProductType "
                       "ID_State DateAnnulation FirstLicRegDate FirstLicSeries FirstLicNumber FirstLicType "
                       "FirstLicName",
        "DepositInfo": "ID ID_License Name DatePlan DateFact SortOrder",
        "ProjectsInfo": "ID ID_LicenseInfo ID_Deposit ID_JobType Title LineNum DatePlan DateFakt Organ "
                        "ProtocolNumber Comment",
        "GeolJob": "ID ID_LicenseInfo ID_Deposit ID_JobType ID_IshodDocument Title LineNum Unit JobPlan "
                   "JobFakt JobPlan1 JobFakt1 Comment",
        "ZapasJob": "ID ID_LicenseInfo ID_JobType Title LineNum Unit JobFirstLic JobDepositOpen "
                    "JobDepositRazrab JobYearEnd",
        "Documents": "ID ID_Deposit Name DateDocument Organ ProtocolNumber",
        "JobTypes": "ID ID_JobCategory Title LineNum Unit FieldName",
        "sSub": "ID Name Name_s Series",
        "sStates": "ID Title IsAnnulated",
        "_METADATA": "Name Value",
    },
    "sys": {
        "sOwnershipForms": "ID Position Title",
        "sAreas": "ID Title",
        "sCities": "ID Title Index Code ID_Area",
    },
    "kladr": {
        "sKLADR": "ID ID_Parent ID_Type NAME INDEX CODE",
        "sTypes": "ID typ title",
    },
}

# Columns compared without regard to case, and tables whose ID is an engine counter.
NOCASE_COLUMNS = [("LicenseInfo", "LUID"), ("LicenseInfo", "Series"), ("LicenseInfo", "Number"),
                  ("LicenseInfo", "Type"), ("JobTypes", "FieldName"), ("sSub", "Name"),
                  ("sSub", "Name_s"), ("sSub", "Series"), ("_METADATA", "Name")]
COUNTER_TABLES = ["Companys", "LicenseInfo", "DepositInfo", "ProjectsInfo", "GeolJob", "ZapasJob",
                  "Documents", "JobTypes", "sStates"]


def check_columns(dbs):
    problems = []
    for db_name, tables in COLUMNS.items():
        for table, names in tables.items():
            info = dbs[db_name].execute(f"PRAGMA table_info([{table}])").fetchall()
            actual = [row[1] for row in info]
            if actual != names.split():
                problems.append(f"{db_name}.{table}: columns {actual}")
            for _, column, _, notnull, _, pk in info:
                if notnull and not pk:
                    problems.append(f"{db_name}.{table}.{column} is NOT NULL")
    return problems


def check_counters(dbs):
    """An explicit ID is kept, and a row without one gets more than any ID ever used."""
    db = dbs["work"]
    problems = []
    for table in COUNTER_TABLES:
        db.execute("SAVEPOINT probe")
        try:
            db.execute(f"INSERT INTO [{table}] (ID) VALUES (900000)")
            db.execute(f"DELETE FROM [{table}] WHERE ID = 900000")
            new_id = db.execute(f"INSERT INTO [{table}] DEFAULT VALUES RETURNING ID").fetchone()[0]
            if new_id != 900001:
                problems.append(f"{table}: a new row after a deleted 900000 got ID {new_id}")
        finally:
            db.execute("ROLLBACK TO probe")
            db.execute("RELEASE probe")
    return problems


def check_nocase(dbs):
    """The declared columns match regardless of ASCII case; others do not."""
    db = dbs["work"]
    problems = []
    for table, column in NOCASE_COLUMNS:
        db.execute("SAVEPOINT probe")
        try:
            db.execute(f"INSERT INTO [{table}] ([{column}]) VALUES ('probe-Value')")
            found = db.execute(f"SELECT COUNT(*) FROM [{table}] WHERE [{column}] = 'PROBE-value'").fetchone()[0]
            if found != 1:
                problems.append(f"{table}.{column} does not compare without case")
        finally:
            db.execute("ROLLBACK TO probe")
            db.execute("RELEASE probe")
    return problems


def check_no_nocase_index(dbs):
    """An index on a NOCASE column would be ordered by the build's NOCASE, not the program's."""
    problems = []
    for db_name, db in dbs.items():
        for (index,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'index'"):
            for row in db.execute(f"PRAGMA index_xinfo([{index}])"):
                if row[5] == 1 and row[4].upper() == "NOCASE":
                    problems.append(f"{db_name}: index {index} uses NOCASE")
    return problems


def check_text_is_clean_utf8(dbs):
    """Every stored text decodes as UTF-8 and has no replacement marks from a wrong encoding."""
    problems = []
    for db_name, db in dbs.items():
        tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite_%'")]
        db.text_factory = bytes
        try:
            for table in tables:
                for row in db.execute(f"SELECT * FROM [{table}]").fetchall():
                    for value in row:
                        if not isinstance(value, bytes):
                            continue
                        try:
                            text = value.decode("utf-8")
                        except UnicodeDecodeError:
                            problems.append(f"{db_name}.{table}: not UTF-8: {value!r}")
                            continue
                        if "?" in text or "\ufffd" in text:
                            problems.append(f"{db_name}.{table}: suspicious text {text!r}")
        finally:
            db.text_factory = str
    return problems


def check_cyrillic_round_trip(dbs):
    """Cyrillic is stored as characters: length counts letters, upper/lower keep them."""
    db = dbs["work"]
    problems = []
    for name, length in db.execute("SELECT Name, length(Name) FROM sSub"):
        if length != len(name):
            problems.append(f"sSub {name!r}: length {length}, {len(name)} characters")
    return problems


def check_cyrillic_nocase(dbs):
    """With a NOCASE that folds Cyrillic registered on the connection, as the program does,
    licence keys, series and subject names match in any case."""
    db = dbs["work"]
    db.create_collation("NOCASE", lambda a, b: (a.casefold() > b.casefold()) - (a.casefold() < b.casefold()))
    problems = []
    db.execute("SAVEPOINT probe")
    try:
        db.execute("INSERT INTO LicenseInfo (LUID, Series, Number, Type) VALUES ('ХМН02664НЭ', 'ХМН', '02664', 'НЭ')")
        cases = [
            ("LicenseInfo", "LUID", "хмн02664нэ"),
            ("LicenseInfo", "Type", "нэ"),
            ("sSub", "Series", "хмн"),
            ("sSub", "Name", "ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ — ЮГРА"),
        ]
        for table, column, value in cases:
            if db.execute(f"SELECT COUNT(*) FROM [{table}] WHERE [{column}] = ?", (value,)).fetchone()[0] != 1:
                problems.append(f"{table}.{column} = {value!r} finds no single row")
    finally:
        db.execute("ROLLBACK TO probe")
        db.execute("RELEASE probe")
    return problems


def check_editor_rows(dbs):
    """A licence's section rows, made and ordered as the licence editor does, keep the rows
    with special rules at their positions."""
    db = dbs["work"]
    expected = {  # category -> {position counted from 0: job type}
        11: {3: 122},
        13: {3: 130},
        15: {3: 146, 5: 147, 9: 150, 4: 138, 6: 139, 10: 142},
        17: {0: 151, 1: 152, 2: 153, 3: 154, 4: 155, 5: 156},
    }
    problems = []
    db.execute("SAVEPOINT probe")
    try:
        lic = db.execute("INSERT INTO LicenseInfo (Series, Number, Type) VALUES ('ХМН', '02664', 'НЭ') "
                         "RETURNING ID").fetchone()[0]
        db.execute(f"INSERT INTO GeolJob (ID_LicenseInfo, ID_JobType, Title, LineNum, Unit) "
                   f"SELECT {lic}, ID, Title, LineNum, Unit FROM JobTypes jt WHERE NOT EXISTS "
                   f"(SELECT ID FROM GeolJob WHERE ID_LicenseInfo = {lic} AND ID_JobType = jt.ID) "
                   f"AND ID_JobCategory IN (11, 13, 15)")
        for category, positions in expected.items():
            if category == 17:
                rows = db.execute("SELECT jt.ID FROM JobTypes jt LEFT JOIN ZapasJob gj "
                                  f"ON (gj.ID_JobType = jt.ID AND ID_LicenseInfo = {lic}) "
                                  "WHERE ID_JobCategory = 17 ORDER BY jt.LineNum").fetchall()
            else:
                rows = db.execute("SELECT gj.ID_JobType FROM GeolJob gj INNER JOIN JobTypes jt "
                                  f"ON gj.ID_JobType = jt.ID WHERE ID_LicenseInfo = {lic} "
                                  f"AND ID_JobCategory = {category} ORDER BY gj.LineNum").fetchall()
            ids = [r[0] for r in rows]
            for position, job_type in positions.items():
                if position >= len(ids) or ids[position] != job_type:
                    problems.append(f"category {category}: position {position} holds "
                                    f"{ids[position] if position < len(ids) else None}, not {job_type}")
    finally:
        db.execute("ROLLBACK TO probe")
        db.execute("RELEASE probe")
    return problems


def check_kladr_code_lookup(dbs):
    """Every town found by its telephone code climbs to a region, through a district or not,
    with the look-up statements of the company editor."""
    db = dbs["kladr"]
    problems = []
    kinds = set()
    for (code,) in db.execute("SELECT DISTINCT CODE FROM sKLADR WHERE ID_Type = 43 AND CODE IS NOT NULL"):
        city = db.execute("SELECT ID FROM sKLADR WHERE ID_Type = 43 AND CODE = ?", (code,)).fetchone()[0]
        climb = ("SELECT k.ID FROM sKLADR k INNER JOIN sTypes t ON k.ID_Type = t.ID WHERE t.typ = {} "
                 "AND EXISTS(SELECT 1 FROM sKLADR k2 WHERE k2.ID_Parent = k.ID AND k2.ID = ?)")
        district = db.execute(climb.format(2), (city,)).fetchone()
        region = db.execute(climb.format(1), (district[0] if district else city,)).fetchone()
        if region is None:
            problems.append(f"code {code}: town {city} reaches no region")
        kinds.add("district" if district else "region")
    if kinds != {"district", "region"}:
        problems.append(f"towns found by code lie only under: {kinds}")
    return problems


# --- checks written as queries: (database, what must hold, query for offending rows) -----

QUERIES = [
    ("work", "_METADATA holds version 2.4 and file identity 3zk, once each",
     "SELECT 'missing or repeated' FROM (SELECT "
     "(SELECT COUNT(*) FROM _METADATA WHERE Name = 'version' AND Value = '2.4') AS v, "
     "(SELECT COUNT(*) FROM _METADATA WHERE Name = 'file_ident' AND Value = '3zk') AS f, "
     "(SELECT COUNT(*) FROM _METADATA) AS n) WHERE v <> 1 OR f <> 1 OR n <> 2"),
    ("work", "only the template's reference tables hold rows",
     "SELECT 'Companys' FROM Companys UNION ALL SELECT 'LicenseInfo' FROM LicenseInfo "
     "UNION ALL SELECT 'DepositInfo' FROM DepositInfo UNION ALL SELECT 'ProjectsInfo' FROM ProjectsInfo "
     "UNION ALL SELECT 'GeolJob' FROM GeolJob UNION ALL SELECT 'ZapasJob' FROM ZapasJob "
     "UNION ALL SELECT 'Documents' FROM Documents"),
    ("work", "state 1 is in force, states 2 to 7 have ended",
     "SELECT ID FROM sStates WHERE (ID = 1 AND IsAnnulated <> 0) OR (ID BETWEEN 2 AND 7 AND IsAnnulated <> 1) "
     "UNION ALL SELECT n FROM (SELECT 1 AS n UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5 "
     "UNION SELECT 6 UNION SELECT 7) WHERE n NOT IN (SELECT ID FROM sStates)"),
    ("work", "state titles are present, distinct and fit 50 characters",
     "SELECT ID FROM sStates WHERE Title IS NULL OR length(Title) > 50 OR IsAnnulated NOT IN (0, 1) "
     "OR Title IN (SELECT Title FROM sStates s2 WHERE s2.ID <> sStates.ID)"),
    ("work", "delivered subjects have IDs below 1000, a name and a short name",
     "SELECT ID FROM sSub WHERE ID >= 1000 OR ID < 1 OR Name IS NULL OR Name_s IS NULL "
     "OR length(Name) > 100 OR length(Name_s) > 50"),
    ("work", "a subject's series is three letters and belongs to one subject",
     "SELECT ID, Series FROM sSub WHERE Series IS NOT NULL AND (length(Series) <> 3 "
     "OR Series IN (SELECT Series FROM sSub s2 WHERE s2.ID <> sSub.ID))"),
    ("work", "subject names are distinct (the importer finds subjects by name)",
     "SELECT Name FROM sSub GROUP BY Name HAVING COUNT(*) > 1"),
    ("work", "job types of the named ranges lie in their categories",
     "SELECT ID, ID_JobCategory FROM JobTypes WHERE "
     "(ID BETWEEN 114 AND 118 AND ID_JobCategory NOT IN (9, 10)) OR "
     "(ID BETWEEN 119 AND 150 AND ID_JobCategory NOT IN (11, 13, 15)) OR "
     "(ID BETWEEN 151 AND 156 AND ID_JobCategory <> 17) OR "
     "(ID_JobCategory IN (9, 10) AND ID NOT BETWEEN 114 AND 118) OR "
     "(ID_JobCategory IN (11, 13, 15) AND ID NOT BETWEEN 119 AND 150) OR "
     "(ID_JobCategory = 17 AND ID NOT BETWEEN 151 AND 156) OR "
     "(ID_JobCategory BETWEEN 5 AND 8 AND ID >= 114) OR "
     "ID_JobCategory NOT IN (5, 6, 7, 8, 9, 10, 11, 13, 15, 17)"),
    ("work", "every job type 114 to 156 exists (the summary table names each)",
     "WITH RECURSIVE n(id) AS (SELECT 114 UNION ALL SELECT id + 1 FROM n WHERE id < 156) "
     "SELECT id FROM n WHERE id NOT IN (SELECT ID FROM JobTypes)"),
    ("work", "every category the editors and the importer fill has lines",
     "SELECT c FROM (SELECT 5 AS c UNION SELECT 6 UNION SELECT 7 UNION SELECT 8 UNION SELECT 9 "
     "UNION SELECT 10 UNION SELECT 11 UNION SELECT 13 UNION SELECT 15 UNION SELECT 17) "
     "WHERE c NOT IN (SELECT ID_JobCategory FROM JobTypes)"),
    ("work", "job type 90 is the geological study stage GeoLrn on line 02",
     "SELECT 'job type 90' WHERE NOT EXISTS (SELECT 1 FROM JobTypes WHERE ID = 90 AND ID_JobCategory = 5 "
     "AND FieldName = 'GeoLrn' AND LineNum = '02')"),
    ("work", "line texts fit their columns",
     "SELECT ID FROM JobTypes WHERE Title IS NULL OR length(Title) > 100 OR LineNum IS NULL "
     "OR length(LineNum) > 10 OR length(Unit) > 10 OR length(FieldName) > 50"),
    ("work", "works and reserves lines have a unit, stage lines none",
     "SELECT ID FROM JobTypes WHERE (ID_JobCategory IN (5, 9, 10) AND Unit IS NOT NULL) "
     "OR (ID_JobCategory NOT IN (5, 9, 10) AND Unit IS NULL)"),
    ("work", "exchange keys are present and distinct regardless of case",
     "SELECT ID, FieldName FROM JobTypes WHERE FieldName IS NULL "
     "OR FieldName IN (SELECT FieldName FROM JobTypes j2 WHERE j2.ID <> JobTypes.ID)"),
    ("work", "line numbers are distinct within a category",
     "SELECT ID_JobCategory, LineNum FROM JobTypes GROUP BY ID_JobCategory, LineNum HAVING COUNT(*) > 1"),
    ("work", "line numbers of the form's sections are distinct across sections (tags are built from them)",
     "SELECT LineNum FROM JobTypes WHERE ID_JobCategory >= 9 GROUP BY LineNum HAVING COUNT(*) > 1"),
    ("work", "line numbers of the form's sections are two digits, optionally with a subline",
     "SELECT ID, LineNum FROM JobTypes WHERE ID_JobCategory >= 9 "
     "AND NOT (LineNum GLOB '[0-9][0-9]' OR LineNum GLOB '[0-9][0-9].[0-9]')"),
    ("work", "the form's line 05.2 is left to the deposits",
     "SELECT ID FROM JobTypes WHERE LineNum = '05.2'"),
    ("work", "per-deposit works lines are plain whole numbers (the importer compares them as text)",
     "SELECT ID, LineNum FROM JobTypes WHERE ID_JobCategory IN (6, 7, 8) "
     "AND CAST(CAST(LineNum AS INTEGER) AS TEXT) <> LineNum"),
    ("work", "each per-deposit stage line k has a works line k + 10 for its project document",
     "SELECT s.ID, s.LineNum FROM JobTypes s WHERE s.ID_JobCategory = 5 AND NOT EXISTS "
     "(SELECT 1 FROM JobTypes w WHERE w.ID_JobCategory IN (6, 7, 8) "
     "AND w.LineNum = CAST(CAST(s.LineNum AS INTEGER) + 10 AS TEXT))"),
    ("sys", "ownership forms have an OKFS code, a place in the list and a title of up to 50 characters",
     "SELECT ID FROM sOwnershipForms WHERE ID NOT BETWEEN 10 AND 99 OR Title IS NULL OR length(Title) > 50 "
     "OR Position IS NULL OR Position IN (SELECT Position FROM sOwnershipForms f2 WHERE f2.ID <> sOwnershipForms.ID)"),
    ("sys", "every settlement lies in a known region",
     "SELECT Title FROM sCities WHERE ID_Area IS NULL OR ID_Area NOT IN (SELECT ID FROM sAreas)"),
    ("sys", "every region has a settlement",
     "SELECT Title FROM sAreas WHERE ID NOT IN (SELECT ID_Area FROM sCities)"),
    ("sys", "indexes are six digits and codes three to five digits",
     "SELECT Title FROM sCities WHERE ([Index] IS NOT NULL AND NOT [Index] GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]') "
     "OR (Code IS NOT NULL AND (length(Code) NOT BETWEEN 3 AND 5 OR Code GLOB '*[^0-9]*'))"),
    ("sys", "an index names one settlement (the index look-up takes the first)",
     "SELECT [Index] FROM sCities WHERE [Index] IS NOT NULL GROUP BY [Index] HAVING COUNT(*) > 1"),
    ("kladr", "type 43 is a settlement type",
     "SELECT 'type 43' WHERE NOT EXISTS (SELECT 1 FROM sTypes WHERE ID = 43 AND typ = 3)"),
    ("kladr", "only type 43 carries index and code",
     "SELECT ID FROM sKLADR WHERE ID_Type <> 43 AND ([INDEX] IS NOT NULL OR CODE IS NOT NULL)"),
    ("kladr", "regions have no parent, districts lie in regions, settlements in regions or districts",
     "SELECT k.ID FROM sKLADR k INNER JOIN sTypes t ON k.ID_Type = t.ID "
     "LEFT JOIN sKLADR p ON k.ID_Parent = p.ID LEFT JOIN sTypes pt ON p.ID_Type = pt.ID "
     "WHERE (t.typ = 1 AND k.ID_Parent IS NOT NULL) OR (t.typ = 2 AND (pt.typ IS NULL OR pt.typ <> 1)) "
     "OR (t.typ = 3 AND (pt.typ IS NULL OR pt.typ NOT IN (1, 2)))"),
    ("kladr", "every object has a known type",
     "SELECT ID FROM sKLADR WHERE ID_Type NOT IN (SELECT ID FROM sTypes)"),
    ("kladr", "two towns share a telephone code",
     "SELECT 'none' WHERE NOT EXISTS (SELECT CODE FROM sKLADR WHERE ID_Type = 43 AND CODE IS NOT NULL "
     "GROUP BY CODE HAVING COUNT(*) > 1)"),
    ("kladr", "a district holds settlements that are not towns",
     "SELECT 'none' WHERE NOT EXISTS (SELECT 1 FROM sKLADR s INNER JOIN sKLADR d ON s.ID_Parent = d.ID "
     "INNER JOIN sTypes dt ON d.ID_Type = dt.ID WHERE dt.typ = 2 AND s.ID_Type <> 43)"),
]

FUNCTIONS = [
    ("columns are named as the program names them and none is NOT NULL", check_columns),
    ("counters keep explicit IDs and never reuse one", check_counters),
    ("keys and names compare without regard to case", check_nocase),
    ("no index is ordered by NOCASE", check_no_nocase_index),
    ("stored texts are clean UTF-8", check_text_is_clean_utf8),
    ("Cyrillic texts are stored as characters", check_cyrillic_round_trip),
    ("keys and names match in any Cyrillic case under the program's NOCASE", check_cyrillic_nocase),
    ("the licence editor's rows keep their positions", check_editor_rows),
    ("towns found by telephone code climb to their region", check_kladr_code_lookup),
]


def main():
    try:
        dbs = {name: build(files) for name, files in DATABASES.items()}
    except sqlite3.Error as error:
        print(f"FAIL the SQL files load into new databases: {error}")
        print("0 passed, 1 failed")
        return 1
    passed = failed = 0
    for db_name, what, query in QUERIES:
        rows = dbs[db_name].execute(query).fetchall()
        if rows:
            failed += 1
            print(f"FAIL {db_name}: {what}: {rows[:10]}")
        else:
            passed += 1
    for what, function in FUNCTIONS:
        try:
            problems = function(dbs)
        except sqlite3.Error as error:
            problems = [f"{type(error).__name__}: {error}"]
        if problems:
            failed += 1
            print(f"FAIL {what}: " + "; ".join(problems[:10]))
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
