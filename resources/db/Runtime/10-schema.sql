-- Runtime.sqlite: the call log, the archive, the recorded messages and the
-- operator status. Every value the engine writes is text.

-- One row per call. Keys only grow (AUTOINCREMENT): transfer notes refer to
-- them and the start-up archive moves the oldest rows out by key.
-- Direction: 1 inbound, 0 outbound. CallState: the outcome code, NULL while
-- the call runs. Active: the session id of a live call, '0' afterwards.
CREATE TABLE Recent (
    ID                INTEGER PRIMARY KEY AUTOINCREMENT,
    Direction         TEXT,
    PhoneNumber       TEXT,
    CallerID          TEXT,
    StartTime         TEXT,
    EndTime           TEXT,
    Duration          TEXT,
    CallState         TEXT,
    DestinationNumber TEXT,
    DestinationID     TEXT,
    Ext               TEXT,
    Notes             TEXT,
    Active            TEXT
);

-- The archive of old calls: whole Recent rows are copied into it, so it has
-- exactly Recent's columns in Recent's order. ID is no key here, so a copy
-- never fails on a key already present.
CREATE TABLE Offline (
    ID                INTEGER,
    Direction         TEXT,
    PhoneNumber       TEXT,
    CallerID          TEXT,
    StartTime         TEXT,
    EndTime           TEXT,
    Duration          TEXT,
    CallState         TEXT,
    DestinationNumber TEXT,
    DestinationID     TEXT,
    Ext               TEXT,
    Notes             TEXT,
    Active            TEXT
);

-- One row per recorded answering-machine message. The message list reads the
-- columns by position, in this order. Read: '1' new, '0' listened to. File is
-- the recording's name in message/incoming. VALID: '1' for rows the list shows.
CREATE TABLE MessageBox (
    ID     INTEGER PRIMARY KEY AUTOINCREMENT,
    Read   TEXT,
    Number TEXT,
    Name   TEXT,
    Date   TEXT,
    File   TEXT,
    VALID  TEXT DEFAULT '1'
);

-- The operator status of each operator (local store); the console only
-- updates existing rows. Status: 0 available, 1 not available, 2 closed,
-- 4 answering machine, or in the forward status the forward number as typed
-- (text: leading zeros and "+" are kept).
CREATE TABLE OperatorStatus (
    OperatorID TEXT NOT NULL UNIQUE,
    Status     TEXT
);
