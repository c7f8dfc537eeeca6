// Six tone players that record what the console asks of them, installed in
// place of the WAV players for their lifetime. Each entry reads
// "<player> <call> [argument]", e.g. "ring Load melody/ring1.wav".
#pragma once

#include "sipengine/AudioDevices.h"

#include <QStringList>

class RecordingTonePlayers {
public:
    class Player final : public TonePlayer {
    public:
        Player(RecordingTonePlayers& owner, const char* name) : m_owner(owner), m_name(QLatin1String(name)) {}
        void SetDevice(int waveId) override { note(QStringLiteral("SetDevice %1").arg(waveId)); }
        bool Load(const QString& path) override
        {
            note(QStringLiteral("Load ") + path);
            return !m_owner.failingLoads.contains(path);
        }
        bool Play(bool loop) override
        {
            note(loop ? QStringLiteral("Play loop") : QStringLiteral("Play once"));
            playing = loop; // a sound played once is over at once
            return true;
        }
        bool Stop() override
        {
            note(QStringLiteral("Stop"));
            playing = false;
            return true;
        }
        void SetVolume(int level) override { note(QStringLiteral("SetVolume %1").arg(level)); }
        bool isPlaying() const override { return playing; }
        bool playing = false;

    private:
        void note(const QString& what) { m_owner.events << m_name + QLatin1Char(' ') + what; }
        RecordingTonePlayers& m_owner;
        QString m_name;
    };

    RecordingTonePlayers() { SetTonePlayers(m_table); }
    ~RecordingTonePlayers() { SetTonePlayers(nullptr); }
    RecordingTonePlayers(const RecordingTonePlayers&) = delete;
    RecordingTonePlayers& operator=(const RecordingTonePlayers&) = delete;

    Player& operator[](int id) { return *m_players[id]; }
    // The entries of one player ("ring", "speakerRing", "busy", "ringback", "callWaiting", "blfAlert").
    QStringList of(const QString& name) const
    {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(name + QLatin1Char(' ')))
                out << e.mid(name.size() + 1);
        return out;
    }
    void reset()
    {
        events.clear();
        for (Player* p : m_players)
            p->playing = false;
    }

    QStringList events;
    QStringList failingLoads; // paths whose Load fails

private:
    Player m_ring{*this, "ring"};
    Player m_speakerRing{*this, "speakerRing"};
    Player m_busy{*this, "busy"};
    Player m_ringback{*this, "ringback"};
    Player m_callWaiting{*this, "callWaiting"};
    Player m_blfAlert{*this, "blfAlert"};
    Player* m_players[TONE_PLAYER_COUNT] = {&m_ring, &m_speakerRing, &m_busy, &m_ringback, &m_callWaiting, &m_blfAlert};
    TonePlayer* m_table[TONE_PLAYER_COUNT] = {&m_ring, &m_speakerRing, &m_busy, &m_ringback, &m_callWaiting, &m_blfAlert};
};
