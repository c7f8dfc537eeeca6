-- The row of the operator without an operator id (the default), so the local
-- status store works before any operator id is configured.
INSERT INTO OperatorStatus (OperatorID, Status) VALUES ('', 0);
