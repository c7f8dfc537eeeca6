// The console's sounds as the build installs them: every file the engine and
// the dialogs play, in the format they expect, with the cadence or content
// its name promises.
#include "ThemeTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace themetest;

namespace {

// Root-mean-square level of [from, to) seconds, as a fraction of full scale.
double Level(const Wav& wav, double from, double to)
{
    const int a = int(from * wav.sampleRate);
    const int b = std::min<int>(int(to * wav.sampleRate), int(wav.samples.size()));
    double sum = 0;
    for (int i = a; i < b; ++i)
        sum += double(wav.samples[i]) * wav.samples[i];
    return b > a ? std::sqrt(sum / (b - a)) / 32768.0 : 0;
}

// Voiced stretches separated by at least gapMs of near silence.
int Segments(const Wav& wav, int gapMs)
{
    const int window = wav.sampleRate / 100;  // 10 ms
    int segments = 0, quiet = gapMs / 10, needed = gapMs / 10;
    for (int start = 0; start + window <= wav.samples.size(); start += window) {
        const bool loud = Level(wav, double(start) / wav.sampleRate, double(start + window) / wav.sampleRate) > 0.02;
        if (loud) {
            if (quiet >= needed)
                ++segments;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return segments;
}

Wav Sound(const QString& relative)
{
    return ReadWav(RunDir() + "/" + relative);
}

TEST(Sounds, EveryFileTheConsolePlaysIsAnEightKilohertzMonoPcmWave)
{
    QStringList files = {"sound/busy.wav", "sound/ringout.wav", "sound/callwait.wav", "sound/blfalert.wav",
                         "sound/hold.wav", "sound/transfer.wav", "sound/beep.wav", "message/selected/out.wav"};
    const QStringList melodies = QDir(RunDir() + "/melody").entryList({"*.wav"}, QDir::Files);
    EXPECT_GE(melodies.size(), 3);
    for (const QString& melody : melodies)
        files.append("melody/" + melody);
    for (const QString& file : files) {
        const Wav wav = Sound(file);
        ASSERT_TRUE(wav.valid) << qPrintable(file);
        EXPECT_EQ(wav.formatTag, 1) << qPrintable(file);
        EXPECT_EQ(wav.channels, 1) << qPrintable(file);
        EXPECT_EQ(wav.sampleRate, 8000) << qPrintable(file);
        EXPECT_EQ(wav.bitsPerSample, 16) << qPrintable(file);
        EXPECT_GT(wav.Seconds(), 0.2) << qPrintable(file);
        int peak = 0;
        for (qint16 s : wav.samples)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 3000) << qPrintable(file) << " is too quiet";
        EXPECT_LT(peak, 32767) << qPrintable(file) << " clips";
    }
}

// The players loop the call-progress tones, so each file is one period.
TEST(Sounds, CallProgressTonesHoldOnePeriodOfTheirCadence)
{
    const Wav busy = Sound("sound/busy.wav");
    EXPECT_NEAR(busy.Seconds(), 1.0, 0.01);
    EXPECT_GT(Level(busy, 0.05, 0.45), 0.1);
    EXPECT_LT(Level(busy, 0.55, 0.95), 0.001);

    const Wav ringback = Sound("sound/ringout.wav");
    EXPECT_NEAR(ringback.Seconds(), 5.0, 0.01);
    EXPECT_GT(Level(ringback, 0.05, 0.95), 0.1);
    EXPECT_LT(Level(ringback, 1.05, 4.95), 0.001);

    // Played once: two short beeps and done.
    const Wav waiting = Sound("sound/callwait.wav");
    EXPECT_LT(waiting.Seconds(), 2.0);
    EXPECT_EQ(Segments(waiting, 100), 2);

    const Wav beep = Sound("sound/beep.wav");
    EXPECT_LT(beep.Seconds(), 1.5);
    EXPECT_GT(Level(beep, 0.05, beep.Seconds() - 0.05), 0.1);
}

// Hold and transfer music play in a loop for as long as a caller waits: long
// enough not to nag, never silent for a second, and without a click at the seam.
TEST(Sounds, HoldMusicLoopsWithoutGapsOrSeams)
{
    for (const QString& file : QStringList{"sound/hold.wav", "sound/transfer.wav"}) {
        const Wav wav = Sound(file);
        EXPECT_GE(wav.Seconds(), 8.0) << qPrintable(file);
        for (double t = 0; t + 1.0 <= wav.Seconds(); t += 0.5)
            EXPECT_GT(Level(wav, t, t + 1.0), 0.01) << qPrintable(file) << " silent at " << t << " s";
        const int jump = std::abs(int(wav.samples.first()) - int(wav.samples.last()));
        EXPECT_LT(jump, 4000) << qPrintable(file);
    }
}

// The default greeting is spoken words, not a tone: several voiced stretches
// separated by pauses, long enough for a sentence or two.
TEST(Sounds, DefaultGreetingIsSpeech)
{
    const Wav greeting = Sound("message/selected/out.wav");
    EXPECT_GE(greeting.Seconds(), 3.0);
    EXPECT_LE(greeting.Seconds(), 60.0);
    EXPECT_GE(Segments(greeting, 80), 4);
}

}  // namespace
