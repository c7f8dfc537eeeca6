-- Language.sqlite: the user-interface texts.

-- Language: the language in use, the name of a language column below. A row
-- named after a language column with a Val other than 1 hides that language
-- from the language list of the configuration.
CREATE TABLE Settings (
    Name TEXT NOT NULL UNIQUE,
    Val  TEXT
);

-- The texts by term: two leading columns, then one column per language
-- (English first, the fallback of every other language). The runtime and
-- configuration tables have the same shape.
CREATE TABLE Translate_Runtime (
    ID      INTEGER PRIMARY KEY,
    Term    TEXT NOT NULL UNIQUE,
    English TEXT
);

CREATE TABLE Translate_Config (
    ID      INTEGER PRIMARY KEY,
    Term    TEXT NOT NULL UNIQUE,
    English TEXT
);
