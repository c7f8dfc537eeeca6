-- ConfigDefault.sqlite: the default value of every setting. The start-up
-- upgrade adds each of these rows that Config.sqlite lacks. Its rows are the
-- same source as the Settings rows of Config.sqlite.
CREATE TABLE Settings (
    Name TEXT NOT NULL UNIQUE,
    Val  TEXT
);
