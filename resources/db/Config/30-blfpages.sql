-- The ten BLF grid pages, with the default captions.
INSERT INTO BLFPages (ID, Name, Enabled) VALUES
    (0, '', 1), (1, '', 1), (2, '', 1), (3, '', 1), (4, '', 1),
    (5, '', 1), (6, '', 1), (7, '', 1), (8, '', 1), (9, '', 1);
