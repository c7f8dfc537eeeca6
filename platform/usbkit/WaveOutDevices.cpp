#include "platform/usbkit/WaveOutDevices.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace {

std::mutex sourceLock;
WaveOutDevices::NameSource sourceOverride;

// True when the card has at least one playback device.
bool HasPlayback(snd_ctl_t* ctl)
{
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        snd_pcm_info_set_device(info, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(info, 0);
        snd_pcm_info_set_stream(info, SND_PCM_STREAM_PLAYBACK);
        if (snd_ctl_pcm_info(ctl, info) == 0)
            return true;
    }
    return false;
}

// The long names of the sound cards that can play, in card order.
QStringList SoundCardNames()
{
    QStringList names;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, QStringLiteral("hw:%1").arg(card).toLatin1().constData(), 0) != 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(ctl, info) == 0 && HasPlayback(ctl))
            names << QString::fromUtf8(snd_ctl_card_info_get_longname(info));
        snd_ctl_close(ctl);
    }
    return names;
}

} // namespace

namespace WaveOutDevices {

QString ProductName(int index)
{
    NameSource source;
    {
        std::lock_guard<std::mutex> g(sourceLock);
        source = sourceOverride;
    }
    const QStringList names = source ? source() : SoundCardNames();
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

void SetNameSource(NameSource source)
{
    std::lock_guard<std::mutex> g(sourceLock);
    sourceOverride = std::move(source);
}

} // namespace WaveOutDevices
