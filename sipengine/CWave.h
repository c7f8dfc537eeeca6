// The WAV player and recorder: plays a PCM WAV file once or in a loop on an
// output device, and records 8 kHz mono 16-bit PCM into a WAV file from an
// input device. The end of a sound is posted to an owner window as WM_COMMAND.
#pragma once

#include "platform/WinTypes.h"
#include "platform/WindowMessages.h" // ID_WAVE_DONE

#include <QString>

#include <cstdint>

class CWnd;

class CWave {
public:
    CWave();
    virtual ~CWave();
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // The device of the next Load and StartRecord; -1 is the system default.
    int SetDevice(int deviceId);
    // Where the end-of-sound notice goes (WM_COMMAND, wParam = command id).
    int SetNotify(CWnd* window, int commandId);

    // Reads the file and opens the output device; false when the file is no
    // PCM WAV or no device could be opened (the sound then stays loaded).
    bool Load(const QString& path);
    // Plays the loaded sound (from the start unless already playing); true
    // also without a sound. False, and not playing, when no output device
    // took the sound.
    bool Play(bool loop);
    // Stops a playing sound; the end-of-sound notice follows.
    bool Stop();
    // 0..100.
    void SetVolume(int level);

    // Records 8 kHz mono 16-bit PCM into the file; always 1. A failure is
    // logged and shown to the operator, and isRecording() stays false; a
    // running recording keeps going into its own file.
    int StartRecord(const QString& path);
    // Ends the recording and completes the file's sizes.
    int StopRecord();

    // What callers read of the loaded sound.
    uint16_t channels() const;
    uint32_t samplesPerSecond() const;
    uint16_t bitsPerSample() const;
    uint32_t dataLength() const;
    bool isPlaying() const;
    bool isRecording() const;

private:
    struct Impl;
    Impl* m_impl;
};
