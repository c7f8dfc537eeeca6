-- Config.sqlite: the console's configuration.
-- The program reads every column as text and writes numbers as decimal text;
-- the declared types only give the columns their affinity. Columns that the
-- start-up upgrade adds to older files are already part of these tables, so
-- the upgrade finds them present and changes nothing.

-- One row per setting; the configuration pages only update rows.
CREATE TABLE Settings (
    Name TEXT NOT NULL UNIQUE,
    Val  TEXT
);

-- The tabs of the main window. Type: 0 BLF, 1 Contact, 2 Recent, 3 Browser.
CREATE TABLE Tab (
    ID      INTEGER PRIMARY KEY,
    Name    TEXT NOT NULL UNIQUE,
    Type    INTEGER NOT NULL,
    Enabled INTEGER NOT NULL DEFAULT 1
);

-- The ten pages of the BLF grid, numbered 0 to 9; an empty name shows the
-- default page caption.
CREATE TABLE BLFPages (
    ID      INTEGER PRIMARY KEY CHECK (ID BETWEEN 0 AND 9),
    Name    TEXT NOT NULL DEFAULT '',
    Enabled INTEGER NOT NULL DEFAULT 1
);

-- The busy-lamp field entries. Keys are never reused (AUTOINCREMENT): the
-- lamps loaded at start keep their keys while the configuration rewrites the
-- table, and a later write by such a key must not land on a new row.
-- Account references: 0..25 an account, -1 the selected account.
CREATE TABLE BLF (
    ID               INTEGER PRIMARY KEY AUTOINCREMENT,
    Label            TEXT,
    Label2           TEXT,
    Ext              TEXT,
    MonitorAccountId INTEGER DEFAULT -1,
    DialAccountId    INTEGER DEFAULT -1,
    PickupEnabled    INTEGER DEFAULT 0,
    SpyEnabled       INTEGER DEFAULT 0,
    DialEver         BOOL DEFAULT 0,
    MonitorMode      INTEGER DEFAULT 1,
    ShowExt          INTEGER DEFAULT 1,
    ShowLabel        INTEGER DEFAULT 1,
    ShowLabel2       INTEGER DEFAULT 0,
    GridPosX         INTEGER DEFAULT -1,
    GridPosY         INTEGER DEFAULT -1,
    GridBLFPageID    INTEGER DEFAULT -1,
    DialMode         INTEGER DEFAULT 1,
    ForcedStatus     INTEGER DEFAULT 0
);

-- The connection of the last import from an external repository (one row at
-- most). Method: 0 Asterisk manager interface, 1 LDAP. Password is stored
-- scrambled.
CREATE TABLE BLFSync (
    Method   INTEGER,
    Server   TEXT,
    Port     INTEGER,
    Username TEXT,
    Password TEXT,
    Catalogs TEXT,
    Filter   TEXT
);

-- The Asterisk manager interface the extensions are kept in step with
-- (one row at most). Password is stored scrambled.
CREATE TABLE AsteriskAutoSync (
    Enabled  INTEGER NOT NULL DEFAULT 0,
    Server   TEXT,
    Port     INTEGER,
    Username TEXT,
    Password TEXT,
    Catalogs TEXT
);

-- The SIP accounts, in the order of their keys. Password is stored scrambled.
CREATE TABLE Account (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    Name            TEXT,
    Ext             TEXT,
    RegServer       TEXT,
    Login           TEXT,
    Password        TEXT,
    Proxy           TEXT,
    Accept          INTEGER,
    ServerSipPort   INTEGER,
    LocalSipPort    INTEGER,
    ProxySipPort    INTEGER,
    BindIP          TEXT,
    MonitorSipPort  INTEGER,
    MonitorOnly     INTEGER,
    Domain          TEXT,
    DistinctiveRing TEXT,
    RegisterName    TEXT
);

-- One audio profile per device type: 0 handset, 1 headset, 2 hands-free,
-- 3 ringer (the ringer keeps its melody file in InputName, InputId -1).
-- SelectedStart marks the device type in use when the console last closed.
CREATE TABLE Audio (
    Type           INTEGER NOT NULL,
    InputId        INTEGER,
    InputName      TEXT,
    InputLevel     INTEGER,
    Outputid       INTEGER,
    OutputName     TEXT,
    OutputLevel    INTEGER,
    EchoCancel     INTEGER,
    AGC            INTEGER,
    VAD            INTEGER,
    NoiseReduction INTEGER,
    Enabled        INTEGER,
    HandleHook     BOOL DEFAULT 0,
    SelectedStart  INTEGER DEFAULT 0
);

-- The audio codecs in the order the engine offers them; Bandwidth in bits
-- per second. Keys grow in insertion order.
CREATE TABLE Codec (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Name      TEXT NOT NULL,
    Bandwidth INTEGER,
    Enabled   INTEGER NOT NULL DEFAULT 0
);

-- Operator logins checked by the login dialog. Password is stored scrambled.
CREATE TABLE Users (
    Username TEXT NOT NULL UNIQUE,
    Password TEXT
);

-- The notes panel (one row): seconds a suspended call note waits after its
-- last change, the general note, and the after-call writing time in seconds.
CREATE TABLE Notes (
    PollingCheckNotes INTEGER,
    SavedNote         TEXT,
    WritingTimeOut    INTEGER
);
