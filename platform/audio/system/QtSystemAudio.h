// The system's sound of the sound module: devices and streams through Qt
// Multimedia, the sound server through libpulse, the sound cards through
// libasound. It keeps no state of its own: every object of the multimedia
// layer is made on the thread that calls it.
#pragma once

#include "platform/audio/SystemAudio.h"

class QtSystemAudio final : public SystemAudio {
public:
    QList<AudioDeviceList::Device> devices(bool input) override;
    QString defaultDeviceName(bool input) override;
    std::unique_ptr<AudioOutputStream> openOutput(int device, const PcmFormat& format, QString& error) override;
    std::unique_ptr<AudioInputStream> openInput(int device, const PcmFormat& format, QString& error) override;

    bool soundServerRunning() override;
    int unmuteSink(const QString& deviceName) override;
    int moveOwnStreams(const QString& streamName, const QString& sinkName, const QString& sourceName) override;

    int unmuteCard(const QString& deviceName) override;
    QStringList playbackCardNames() override;
};
