-- Address classifier database (kladr.mdb beside the program, optional, read only).

-- Address objects: regions, districts and settlements, each pointing at the one enclosing it.
-- Only settlements of type 43 carry a postal index and a telephone code; the look-ups by
-- code and by chosen settlement read those rows only.
-- "INDEX" is a reserved word: always write it as [INDEX].
CREATE TABLE sKLADR (
    ID        INTEGER PRIMARY KEY,
    ID_Parent INTEGER,                  -- sKLADR.ID of the enclosing object; null for a region
    ID_Type   INTEGER,                  -- sTypes.ID
    NAME      VARCHAR(100),
    [INDEX]   VARCHAR(6),
    CODE      VARCHAR(10)
);
CREATE INDEX IX_sKLADR_ID_Parent ON sKLADR (ID_Parent);
CREATE INDEX IX_sKLADR_ID_Type ON sKLADR (ID_Type);
CREATE INDEX IX_sKLADR_CODE ON sKLADR (CODE);

-- Kinds of address objects.
CREATE TABLE sTypes (
    ID    INTEGER PRIMARY KEY,
    typ   SMALLINT,                     -- level: 1 region, 2 district, 3 settlement
    title VARCHAR(20)                   -- shown after the object's name: 'обл', 'р-н', 'г'
);
