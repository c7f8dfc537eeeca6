-- The notes panel: a suspended call note is written 10 seconds after its last
-- change; the after-call writing time is 5 seconds; no general note yet.
INSERT INTO Notes (PollingCheckNotes, SavedNote, WritingTimeOut) VALUES (10, NULL, 5);
