#include "platform/audio/AudioDeviceList.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <alsa/asoundlib.h>

#include <mutex>

namespace {

std::mutex overrideLock;
AudioDeviceList::Source sourceOverride;
AudioDeviceList::UnmuteAction unmuteOverride;

QList<AudioDeviceList::Device> SystemDevices(bool input)
{
    const QList<QAudioDevice> devices = input ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
    QList<AudioDeviceList::Device> list;
    for (const QAudioDevice& d : devices)
        list.append({QString::fromUtf8(d.id()), d.description(), d.isDefault()});
    return list;
}

// Turns on every playback switch of one card's mixer; the number turned on.
int UnmuteCard(int card)
{
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) != 0)
        return 0;
    int turnedOn = 0;
    const QByteArray name = QStringLiteral("hw:%1").arg(card).toLatin1();
    if (snd_mixer_attach(mixer, name.constData()) == 0 && snd_mixer_selem_register(mixer, nullptr, nullptr) == 0
        && snd_mixer_load(mixer) == 0) {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_playback_switch(e))
                continue;
            int on = 1;
            snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
            if (!on && snd_mixer_selem_set_playback_switch_all(e, 1) == 0)
                ++turnedOn;
        }
    }
    snd_mixer_close(mixer);
    return turnedOn;
}

} // namespace

namespace AudioDeviceList {

QList<Device> Devices(bool input)
{
    Source source;
    {
        std::lock_guard<std::mutex> g(overrideLock);
        source = sourceOverride;
    }
    return source ? source(input) : SystemDevices(input);
}

QStringList Names(bool input)
{
    QStringList names;
    for (const Device& d : Devices(input))
        names << d.name;
    return names;
}

QString DefaultName(bool input)
{
    Source source;
    {
        std::lock_guard<std::mutex> g(overrideLock);
        source = sourceOverride;
    }
    if (!source) {
        const QAudioDevice d = input ? QMediaDevices::defaultAudioInput() : QMediaDevices::defaultAudioOutput();
        return d.isNull() ? QString() : d.description();
    }
    for (const Device& d : source(input))
        if (d.isDefault)
            return d.name;
    return QString();
}

void SetSource(Source source)
{
    std::lock_guard<std::mutex> g(overrideLock);
    sourceOverride = std::move(source);
}

int UnmuteAllPlayback()
{
    UnmuteAction action;
    {
        std::lock_guard<std::mutex> g(overrideLock);
        action = unmuteOverride;
    }
    if (action)
        return action();
    int turnedOn = 0;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        turnedOn += UnmuteCard(card);
    return turnedOn;
}

void SetUnmuteAction(UnmuteAction action)
{
    std::lock_guard<std::mutex> g(overrideLock);
    unmuteOverride = std::move(action);
}

} // namespace AudioDeviceList
