-- Working database: the tables of one data file (templates/data_tpl.dat and every "db.3zk").
--
-- Conventions kept by every table:
--  * Counters are INTEGER PRIMARY KEY AUTOINCREMENT: a row inserted without ID gets a value
--    above every earlier one, a row inserted with an explicit ID keeps it (old files are
--    copied row by row with their IDs).
--  * Every other column may be null; there are no foreign keys, no defaults, no triggers.
--  * Dates are ISO text ('yyyy-MM-dd', or 'yyyy-MM-dd hh:mm:ss' when the time is not
--    midnight); yes/no columns hold 0 and 1.
--  * Text lengths are declared for documentation only: SQLite does not enforce them, the
--    editors limit what is typed.
--  * Text columns that the program compares without regard to case are declared
--    COLLATE NOCASE. The program registers its own NOCASE on each connection, one that folds
--    Cyrillic as well; an index would be ordered by whichever NOCASE built it, so these
--    columns carry no index and no UNIQUE constraint.

-- One row per subsoil user and reporting year.
CREATE TABLE Companys (
    ID                  INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_Old              INTEGER,        -- row of the previous year this one was copied from
    GUID                VARCHAR(50),    -- braced GUID, the same in every year's row
    YearInfo            SMALLINT,
    LegalForm           VARCHAR(50),
    Name                VARCHAR(100),
    HoldingTitle        VARCHAR(255),
    DirectorSurname     VARCHAR(255),
    DirectorName        VARCHAR(255),
    DirectorMiddle      VARCHAR(255),
    DirectorJob         VARCHAR(50),
    ContactPersSurname  VARCHAR(255),
    ContactPersName     VARCHAR(255),
    ContactPersMiddle   VARCHAR(255),
    ContactPersJob      VARCHAR(50),
    ContactPersCityCode VARCHAR(50),
    ContactPersPhone    VARCHAR(50),
    ContactPersFax      VARCHAR(50),
    ContactPersEmail    VARCHAR(50),
    PostalArea          VARCHAR(50),
    PostalDistrict      VARCHAR(50),
    PostalCity          VARCHAR(50),
    PostalIndex         VARCHAR(50),
    PostalStreet        VARCHAR(50),
    PostalHouse         VARCHAR(50),
    PostalOffice        VARCHAR(50),
    kodOKPO             VARCHAR(8),
    kodOKBAD            VARCHAR(8),
    kodOKONH            VARCHAR(7),
    kodOKATO            VARCHAR(12),
    kodOKOGU            VARCHAR(7),
    kodOKOPF            VARCHAR(5),
    kodOKFS             VARCHAR(2)      -- sOwnershipForms.ID of the system database, as text
);

-- One row per licence of a company row.
CREATE TABLE LicenseInfo (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_Company      INTEGER,            -- Companys.ID
    ID_Subject      SMALLINT,           -- sSub.ID
    LUID            VARCHAR(10) COLLATE NOCASE,  -- Series + Number + Type, unique among licences
    Name            VARCHAR(255),
    Series          VARCHAR(3) COLLATE NOCASE,
    Number          VARCHAR(5) COLLATE NOCASE,
    Type            VARCHAR(2) COLLATE NOCASE,   -- 'НП', 'НЭ' or 'НР'
    DateBegin       DATETIME,
    DateEnd         DATETIME,
    ProductType     VARCHAR(100),
    ID_State        INTEGER,            -- sStates.ID
    DateAnnulation  DATETIME,
    FirstLicRegDate DATETIME,
    FirstLicSeries  VARCHAR(3),
    FirstLicNumber  VARCHAR(5),
    FirstLicType    VARCHAR(2),
    FirstLicName    VARCHAR(100)
);
CREATE INDEX IX_LicenseInfo_ID_Company ON LicenseInfo (ID_Company);

-- Deposits on a licence area. The link column is ID_License here, ID_LicenseInfo elsewhere.
CREATE TABLE DepositInfo (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_License  INTEGER,                -- LicenseInfo.ID
    Name        VARCHAR(100),
    DatePlan    DATETIME,
    DateFact    DATETIME,
    SortOrder   INTEGER
);
CREATE INDEX IX_DepositInfo_ID_License ON DepositInfo (ID_License);

-- Stage dates: per licence (job type categories 9, 10) or, for imported exchange data,
-- per deposit (category 5). At most one row per owner and job type.
CREATE TABLE ProjectsInfo (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_LicenseInfo  INTEGER,            -- LicenseInfo.ID
    ID_Deposit      INTEGER,            -- DepositInfo.ID
    ID_JobType      INTEGER,            -- JobTypes.ID
    Title           VARCHAR(255),       -- copied from JobTypes when the row is made
    LineNum         VARCHAR(10),        -- copied from JobTypes when the row is made
    DatePlan        DATETIME,
    DateFakt        DATETIME,
    Organ           VARCHAR(50),
    ProtocolNumber  VARCHAR(50),
    Comment         TEXT
);
CREATE INDEX IX_ProjectsInfo_ID_LicenseInfo ON ProjectsInfo (ID_LicenseInfo);
CREATE INDEX IX_ProjectsInfo_ID_Deposit ON ProjectsInfo (ID_Deposit);

-- Planned and actual amounts of works: per licence (categories 11, 13, 15) or per deposit
-- (categories 6, 7, 8). At most one row per owner and job type.
CREATE TABLE GeolJob (
    ID               INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_LicenseInfo   INTEGER,           -- LicenseInfo.ID
    ID_Deposit       INTEGER,           -- DepositInfo.ID
    ID_JobType       INTEGER,           -- JobTypes.ID
    ID_IshodDocument INTEGER,           -- Documents.ID the planned figures come from; null: the licence
    Title            VARCHAR(100),
    LineNum          VARCHAR(10),
    Unit             VARCHAR(10),
    JobPlan          DOUBLE,            -- reporting year
    JobFakt          DOUBLE,
    JobPlan1         DOUBLE,            -- total at the end of the reporting year
    JobFakt1         DOUBLE,
    Comment          TEXT
);
CREATE INDEX IX_GeolJob_ID_LicenseInfo ON GeolJob (ID_LicenseInfo);
CREATE INDEX IX_GeolJob_ID_Deposit ON GeolJob (ID_Deposit);
CREATE INDEX IX_GeolJob_ID_IshodDocument ON GeolJob (ID_IshodDocument);

-- Movement of reserves and resources, per licence (category 17).
CREATE TABLE ZapasJob (
    ID               INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_LicenseInfo   INTEGER,           -- LicenseInfo.ID
    ID_JobType       INTEGER,           -- JobTypes.ID
    Title            VARCHAR(100),
    LineNum          VARCHAR(10),
    Unit             VARCHAR(10),
    JobFirstLic      DOUBLE,            -- on the date the initial licence was issued
    JobDepositOpen   DOUBLE,            -- on the date the first new deposit was discovered
    JobDepositRazrab DOUBLE,            -- on the date the deposit was put into development
    JobYearEnd       DOUBLE             -- at the end of the reporting year
);
CREATE INDEX IX_ZapasJob_ID_LicenseInfo ON ZapasJob (ID_LicenseInfo);

-- Project documents that planned figures of works come from.
CREATE TABLE Documents (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_Deposit      INTEGER,            -- DepositInfo.ID
    Name            VARCHAR(50),
    DateDocument    DATETIME,
    Organ           VARCHAR(50),
    ProtocolNumber  VARCHAR(50)
);
CREATE INDEX IX_Documents_ID_Deposit ON Documents (ID_Deposit);

-- Reference: the lines of the form's sections. The IDs are fixed numbers that reports,
-- editors and conversions name; the rows come with the template (work_data.sql).
CREATE TABLE JobTypes (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_JobCategory  INTEGER,
    Title           VARCHAR(100),
    LineNum         VARCHAR(10),        -- sorted as text within a category
    Unit            VARCHAR(10),
    FieldName       VARCHAR(50) COLLATE NOCASE  -- element name of the line in exchange files
);

-- Reference, editable by the user: subjects of the Russian Federation. Not a counter: the
-- program assigns IDs of 1000 and up to the user's rows; rows below 1000 are delivered.
CREATE TABLE sSub (
    ID      INTEGER PRIMARY KEY,
    Name    VARCHAR(100) COLLATE NOCASE,
    Name_s  VARCHAR(50) COLLATE NOCASE,
    Series  VARCHAR(3) COLLATE NOCASE
);

-- Reference: licence states; lists are ordered by Title.
CREATE TABLE sStates (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Title       VARCHAR(50),
    IsAnnulated BOOLEAN                 -- 1: the licence has ended, the annulment date applies
);

-- Facts about the file itself: one row each for 'version' and 'file_ident'.
CREATE TABLE _METADATA (
    Name    VARCHAR(50) COLLATE NOCASE,
    Value   VARCHAR(255)
);
