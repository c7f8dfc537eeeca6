-- Every codec the engine knows, in the order it offers them, with its
-- bandwidth in bits per second. The G.711 pair and G.722 are offered at the
-- first start.
INSERT INTO Codec (Id, Name, Bandwidth, Enabled) VALUES
    ( 1, 'PCMU',    64000, 1),
    ( 2, 'PCMA',    64000, 1),
    ( 3, 'G722',    64000, 1),
    ( 4, 'OPUS',    32000, 0),
    ( 5, 'G729',     8000, 0),
    ( 6, 'GSM',     13000, 0),
    ( 7, 'ILBC',    13330, 0),
    ( 8, 'SPEEX',   15000, 0),
    ( 9, 'SPEEXWB', 27800, 0),
    (10, 'AMR',     12200, 0),
    (11, 'AMRWB',   23850, 0),
    (12, 'ISACWB',  32000, 0),
    (13, 'ISACSWB', 56000, 0),
    (14, 'G7221',   24000, 0);
