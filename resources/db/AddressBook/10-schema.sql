-- AddressBook.sqlite: the local contact directory.

-- One row per contact. Source 1 marks a contact that came from an LDAP
-- directory. LastUpdate ("YYYY-MM-DD HH:MM:SS", local time) drives the
-- refresh of the in-memory copy; a row inserted without it gets the time of
-- the insert, so imported contacts are refreshed too.
CREATE TABLE Contact (
    ID                INTEGER PRIMARY KEY NOT NULL,
    Name              TEXT,
    SecondName        TEXT,
    Company           TEXT,
    PhoneNumber       TEXT,
    Department        TEXT,
    JobTitle          TEXT,
    Notes             TEXT,
    Flags             INTEGER DEFAULT 0,
    Source            INTEGER DEFAULT 0,
    AdditionalLabel1  TEXT,
    AdditionalNumber1 TEXT,
    AdditionalLabel2  TEXT,
    AdditionalNumber2 TEXT,
    AdditionalLabel3  TEXT,
    AdditionalNumber3 TEXT,
    AdditionalLabel4  TEXT,
    AdditionalNumber4 TEXT,
    AdditionalLabel5  TEXT,
    AdditionalNumber5 TEXT,
    LastUpdate        TEXT DEFAULT (datetime('now', 'localtime'))
);

-- Extra numbers of a contact beyond the five of its row.
CREATE TABLE Additional (
    IDContact INTEGER NOT NULL,
    Label     TEXT,
    Number    TEXT
);
