-- System database (sys.mdb beside the program): reference tables the program only reads.

-- Forms of ownership (OKFS). ID is the classifier code, stored in Companys.kodOKFS as text.
CREATE TABLE sOwnershipForms (
    ID       INTEGER PRIMARY KEY,
    Position SMALLINT,                  -- order of the drop-down list
    Title    VARCHAR(50)
);

-- Regions for the address lists when no address classifier is installed.
CREATE TABLE sAreas (
    ID    INTEGER PRIMARY KEY,
    Title VARCHAR(100)
);

-- Settlements with postal index and telephone city code, for the index and code look-ups.
-- "Index" is a reserved word: always write it as [Index].
CREATE TABLE sCities (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    Title   VARCHAR(100),
    [Index] VARCHAR(6),
    Code    VARCHAR(10),
    ID_Area INTEGER                     -- sAreas.ID
);
CREATE INDEX IX_sCities_Index ON sCities ([Index]);
CREATE INDEX IX_sCities_Code ON sCities (Code);
CREATE INDEX IX_sCities_ID_Area ON sCities (ID_Area);
