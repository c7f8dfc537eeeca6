// A PulseAudio server of the test's own, in user mode: two null sinks (a
// desk phone and a hands-free speaker, each with its monitor source) and a
// null microphone, reached through a socket in a private folder. The test
// process talks to it through PULSE_SERVER; a sink's monitor is recorded
// with parec to hear what was played on it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class UserPulseServer {
public:
    static constexpr const char* kDeskSink = "quorvel_desk";
    static constexpr const char* kHandsFreeSink = "quorvel_handsfree";
    static constexpr const char* kDeskName = "Desk Phone Speaker";
    static constexpr const char* kHandsFreeName = "Hands Free Speaker";
    static constexpr const char* kMicrophoneName = "Desk Phone Microphone";

    UserPulseServer() = default;
    ~UserPulseServer();
    UserPulseServer(const UserPulseServer&) = delete;
    UserPulseServer& operator=(const UserPulseServer&) = delete;

    // Starts the server and points this process at it; false with the
    // reason in error() when it cannot run here.
    bool start();
    QString error() const { return m_error; }
    QString log() const;

    // Runs pactl against the server; its standard output (null when it failed).
    QByteArray pactl(const QStringList& arguments) const;
    // Whether the sink is muted (1), not (0), or unknown (-1).
    int sinkMuted(const char* sink) const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_error;
    QByteArray m_previousServer;
};

// Records one sink's monitor (8 kHz mono 16-bit) while the event loop runs.
class SinkRecorder {
public:
    explicit SinkRecorder(const char* sink);
    ~SinkRecorder();
    bool started() const { return m_started; }
    // Takes what parec wrote so far.
    void collect();
    // Samples recorded so far.
    qsizetype samples() const { return m_pcm.size() / 2; }
    // The root mean square of the samples from `from` on.
    double rmsFrom(qsizetype from) const;

private:
    QProcess m_parec;
    QByteArray m_pcm;
    bool m_started = false;
};
