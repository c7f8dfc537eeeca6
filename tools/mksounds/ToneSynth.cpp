/*
 * Computes 16-bit samples for two kinds of sound: steady tones switched by a cadence, and melodies
 * built from decaying partials. Both first validate the attributes, convert milliseconds to sample
 * counts at kSampleRate, and then add up sines. Tone scales its samples directly, while Notes
 * mixes overlapping notes in floating point and lets ToSamples set the loudness at the end. Errors
 * carry the origin of the source line.
 */
#include "ToneSynth.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

// Half of the 8000 Hz sample rate is 4000 Hz; anything above that would fold back as a false lower
// pitch. The limit leaves a margin of 200 Hz.
constexpr double kNyquistGuard = 3800.0;  // partials above this are left out

// One sine of a voice: its frequency as a multiple of the note's, and its strength.
struct Partial {
    double ratio;
    double gain;
};

bool Level(const SoundSpec& spec, double fallback, double* level, QString* error)
{
    bool ok = true;
    *level = spec.attributes.contains("level") ? spec.Attr("level").toDouble(&ok) : fallback;
    if (!ok || *level <= 0 || *level > 1) {
        *error = spec.origin + ": level must be above 0 and at most 1";
        return false;
    }
    return true;
}

// Frequency of a note name (C4, F#5, Bb3); 0 for a rest (R); -1 when bad.
double NoteFrequency(const QString& name)
{
    if (name == "R")
        return 0;
    static const QRegularExpression pattern("^([A-G])([#b]?)(\\d)$");
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return -1;
    // Semitones above C, indexed by letter from A, because octave numbers change at C and not at
    // A.
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int semitone = steps[m.captured(1).at(0).unicode() - 'A'];
    if (m.captured(2) == "#")
        ++semitone;
    else if (m.captured(2) == "b")
        --semitone;
    // A4 gives 12 * 5 + 9 = 69, hence 440 Hz. Accidentals may cross the octave: Cb4 gives 59, the
    // same as B3.
    const int midi = 12 * (m.captured(3).toInt() + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Scales by the loudest sample, so level sets the peak however many notes overlap. With a peak of
// 2 and level 0.5 the gain is 8191.75. A mix of rests has no peak, and its gain of 0 avoids a
// division by zero.
QList<qint16> ToSamples(const std::vector<double>& mix, double level)
{
    double peak = 0;
    for (double v : mix)
        peak = std::max(peak, std::abs(v));
    const double gain = peak > 0 ? level * 32767.0 / peak : 0;
    QList<qint16> out;
    out.reserve(qsizetype(mix.size()));
    for (double v : mix)
        out.append(qint16(std::lround(std::clamp(v * gain, -32767.0, 32767.0))));
    return out;
}

}  // namespace

namespace ToneSynth {

bool Tone(const SoundSpec& spec, QList<qint16>* samples, QString* error)
{
    QList<double> freqs;
    for (const QString& f : spec.Attr("freq").split('+', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double hz = f.toDouble(&ok);
        if (!ok || hz < 20 || hz > kNyquistGuard) {
            *error = spec.origin + ": freq must be one or more frequencies of 20 to 3800 Hz joined by '+'";
            return false;
        }
        freqs.append(hz);
    }
    QList<int> cadence;
    for (const QString& c : spec.Attr("cadence").split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int ms = c.toInt(&ok);
        if (!ok || ms < 0 || ms > 60000) {
            *error = spec.origin + ": cadence must be on,off,... times in milliseconds";
            return false;
        }
        cadence.append(ms);
    }
    double level = 0;
    if (freqs.isEmpty() || cadence.isEmpty() || cadence.first() == 0) {
        *error = spec.origin + ": a tone needs freq= and a cadence= that starts with sound";
        return false;
    }
    if (!Level(spec, 0.35, &level, error))
        return false;
    const int ramp = kSampleRate * 6 / 1000;  // 6 ms fade in and out: no clicks
    samples->clear();
    // Entries alternate between sound and silence, starting with sound. "400,200" gives 3200
    // samples of tone and 1600 of silence.
    for (int i = 0; i < cadence.size(); ++i) {
        const int n = cadence[i] * kSampleRate / 1000;
        const bool on = i % 2 == 0;
        for (int s = 0; s < n; ++s) {
            double v = 0;
            if (on) {
                for (double hz : freqs)
                    v += std::sin(2 * M_PI * hz * s / kSampleRate);
                // The average of the sines stays within -1 to 1, so the scaled value fits 16 bits
                // for any number of frequencies.
                v /= freqs.size();
                // Distance to the nearer end of the burst, so one formula serves both fades. The
                // gain is 0 at the edge, 0.5 after 24 samples and full at 48; a burst shorter than
                // 12 ms never reaches full level.
                const int edge = std::min(s, n - 1 - s);
                if (edge < ramp)
                    v *= 0.5 - 0.5 * std::cos(M_PI * edge / ramp);
            }
            samples->append(qint16(std::lround(v * level * 32767.0)));
        }
    }
    return true;
}

bool Notes(const SoundSpec& spec, QList<qint16>* samples, QString* error)
{
    const QString voice = spec.Attr("voice", "bell");
    QList<Partial> partials;
    if (voice == "bell")
        partials = {{1.0, 1.0}, {2.0, 0.45}, {3.0, 0.22}, {4.16, 0.12}};
    else if (voice == "soft")
        partials = {{1.0, 1.0}, {2.0, 0.28}, {3.0, 0.1}};
    else {
        *error = spec.origin + ": voice must be bell or soft";
        return false;
    }
    bool ok = true;
    const int ring = spec.attributes.contains("ring") ? spec.Attr("ring").toInt(&ok) : 0;
    if (!ok || ring < 0 || ring > 10000) {
        *error = spec.origin + ": ring must be 0 to 10000 milliseconds";
        return false;
    }
    double level = 0;
    if (!Level(spec, 0.5, &level, error))
        return false;
    const bool loop = spec.Attr("loop") == "1";

    // A note, chord or rest in time. The slot is the time until the next event starts, not how
    // long the note sounds.
    struct Event {
        QList<double> freqs;
        int startSample;
        int slotSamples;
    };
    QList<Event> events;
    int cursor = 0;
    for (const QString& token : spec.Attr("notes").split(' ', Qt::SkipEmptyParts)) {
        const int colon = token.lastIndexOf(':');
        const int ms = colon > 0 ? token.mid(colon + 1).toInt(&ok) : 0;
        if (colon <= 0 || !ok || ms <= 0 || ms > 60000) {
            *error = spec.origin + ": bad note '" + token + "' (expected NOTE[+NOTE]:ms)";
            return false;
        }
        Event e{{}, cursor, ms * kSampleRate / 1000};
        // Empty parts are kept here, so "C4+:200" fails on its empty name instead of passing as a
        // single note.
        for (const QString& name : token.left(colon).split('+')) {
            const double hz = NoteFrequency(name);
            if (hz < 0) {
                *error = spec.origin + ": bad note name '" + name + "'";
                return false;
            }
            // A rest adds no frequency, but its slot still moves the cursor and so leaves silence.
            if (hz > 0)
                e.freqs.append(hz);
        }
        events.append(e);
        cursor += e.slotSamples;
    }
    if (events.isEmpty() || cursor == 0) {
        *error = spec.origin + ": notes= is empty";
        return false;
    }

    // Sized to the sum of the slots, so a closing rest keeps its length. With loop on, this is
    // also the length of the repeat.
    std::vector<double> mix(size_t(cursor), 0.0);
    const int attack = kSampleRate * (voice == "bell" ? 4 : 25) / 1000;
    const int release = kSampleRate * 60 / 1000;
    for (const Event& e : events) {
        // A note may outlast its slot and overlap the next ones. A 250 ms slot with ring=1000
        // sounds for 8000 + 480 samples, the last 480 being the release.
        const int length = std::max(e.slotSamples, ring * kSampleRate / 1000) + release;
        // Keeps chords from drowning out single notes: two notes get about 0.71 each. The lower
        // bound of 1 covers rests.
        const double chordGain = 1.0 / std::sqrt(std::max<qsizetype>(1, e.freqs.size()));
        for (double hz : e.freqs) {
            for (int s = 0; s < length; ++s) {
                const double t = double(s) / kSampleRate;
                double env = s < attack ? double(s) / attack : 1.0;
                // The bell falls to about 2% over its whole length, whereas the soft voice is
                // still near half when a slot of at least 0.2 s ends.
                if (voice == "bell")
                    env *= std::exp(-t * 4.0 / std::max(0.2, length / double(kSampleRate)));
                else
                    env *= std::exp(-t / (1.5 * std::max(0.2, e.slotSamples / double(kSampleRate))));
                // Linear fade that reaches zero exactly on the last sample, so the cut makes no
                // click.
                const int tail = length - 1 - s;
                if (tail < release)
                    env *= double(tail) / release;
                double v = 0;
                for (const Partial& p : partials) {
                    if (hz * p.ratio < kNyquistGuard)
                        v += p.gain * std::sin(2 * M_PI * hz * p.ratio * t);
                }
                size_t at = size_t(e.startSample + s);
                if (at >= mix.size()) {
                    // The looped mix never grows: with 8000 samples, position 8100 lands on 100
                    // and adds to what is there. Otherwise the file is extended to hold the
                    // ringing.
                    if (loop)
                        at %= mix.size();
                    else
                        mix.resize(at + 1, 0.0);
                }
                mix[at] += v * env * chordGain;
            }
        }
    }
    *samples = ToSamples(mix, level);
    return true;
}

}  // namespace ToneSynth
