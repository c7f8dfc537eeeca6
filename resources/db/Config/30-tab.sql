-- The four tabs of the main window, in the order they are shown.
INSERT INTO Tab (ID, Name, Type, Enabled) VALUES
    (1, 'BLF',     0, 1),
    (2, 'Contact', 1, 1),
    (3, 'Recent',  2, 1),
    (4, 'Browser', 3, 0);
