-- One profile per device type. Device 0 with the name 'Default' is the
-- system's default device; the ringer's output 1 is the default device and
-- its input is the ring melody. The handset is the device in use at the first
-- start and follows its hook switch.
INSERT INTO Audio (Type, InputId, InputName, InputLevel, Outputid, OutputName, OutputLevel,
                   EchoCancel, AGC, VAD, NoiseReduction, Enabled, HandleHook, SelectedStart) VALUES
    (0,  0, 'Default',   80, 0, 'Default', 80, 1, 0, 0, 1, 1, 1, 1),
    (1,  0, 'Default',   80, 0, 'Default', 80, 1, 0, 0, 1, 1, 0, 0),
    (2,  0, 'Default',   80, 0, 'Default', 80, 1, 0, 0, 1, 1, 0, 0),
    (3, -1, 'ring1.wav', 0,  1, 'Default', 80, 0, 0, 0, 0, 0, 0, 0);
