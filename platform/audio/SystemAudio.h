// The system's sound as the module libQuorvelAudio.so (platform/audio/system)
// gives it: the multimedia layer's devices and streams, the sound server and
// the sound cards. Only that module links Qt Multimedia, libpulse and
// libasound, so that the program does not load them before main(); the
// program reaches it through AudioModule, and its own classes (AudioBackend,
// AudioDeviceList, SoundServer, PlaybackMute, WaveOutDevices) go through it.
#pragma once

#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/AudioInputStream.h"
#include "platform/audio/AudioOutputStream.h"
#include "platform/audio/PcmFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class SystemAudio {
public:
    virtual ~SystemAudio() = default;

    // The multimedia layer. Use on the user-interface thread.
    // The capture (input) or playback (output) devices, in the system's order.
    virtual QList<AudioDeviceList::Device> devices(bool input) = 0;
    // The name of the default device of that direction; empty when there is none.
    virtual QString defaultDeviceName(bool input) = 0;
    // Opens device n of that direction's list for the format, -1 the default
    // one. Null with the reason in error when it cannot be opened; null with
    // an empty error when the system has no device of that direction at all.
    virtual std::unique_ptr<AudioOutputStream> openOutput(int device, const PcmFormat& format, QString& error) = 0;
    virtual std::unique_ptr<AudioInputStream> openInput(int device, const PcmFormat& format, QString& error) = 0;

    // The sound server (as platform/audio/SoundServer.h). Any thread.
    virtual bool soundServerRunning() = 0;
    virtual int unmuteSink(const QString& deviceName) = 0;
    virtual int moveOwnStreams(const QString& streamName, const QString& sinkName, const QString& sourceName) = 0;

    // The sound cards. Any thread.
    // Turns on the Master (else PCM) playback switch of the card named
    // deviceName (card 0 when the name is empty or unknown): 1 when it was
    // off, 0 when it was on, -1 when there is no card or it has neither switch.
    virtual int unmuteCard(const QString& deviceName) = 0;
    // The long names of the sound cards that can play, in card order.
    virtual QStringList playbackCardNames() = 0;
};

// What the module hands the program that loads it.
struct SystemAudioEntry {
    // kSystemAudioVersion of the module's build; a module of another build
    // is refused.
    int version;
    // The system's sound, one per process; made at the first call.
    SystemAudio* (*audio)();
};

// Raised whenever SystemAudioEntry or SystemAudio changes.
inline constexpr int kSystemAudioVersion = 1;
// The module's file in the program folder and the function it exports.
inline constexpr const char* kSystemAudioFile = "libQuorvelAudio.so";
inline constexpr const char* kSystemAudioEntryName = "QuorvelAudioModuleEntry";

using SystemAudioEntryFunction = const SystemAudioEntry* (*)();
