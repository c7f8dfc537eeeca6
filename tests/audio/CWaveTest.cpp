// The WAV player and recorder over devices that need no hardware: a clock the
// test moves, a capture source of known samples, and the end-of-sound notice
// as the owner window receives it. The recorded file is checked byte by byte;
// malformed files are refused before anything is played.
#include "foundation/AppLog.h"
#include "platform/CWindow.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/audio/SoundCache.h"
#include "platform/audio/WaveFile.h"
#include "sipengine/CWave.h"

#include "common/PumpUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

// WAV numbers are little-endian on every host. The length is passed explicitly because the bytes
// may contain zeros, which would end a C string.
QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}
QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}
// An odd body is followed by a pad byte that the size field does not count: "abc" gives size 3 but
// takes 4 + 4 + 3 + 1 = 12 bytes.
QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray c = QByteArray(id, 4) + le32(static_cast<quint32>(body.size())) + body;
    if (body.size() & 1)
        c += '\0';
    return c;
}
// The size counts the form type and the chunks, but not the 8 bytes of "RIFF" and the size itself.
QByteArray riff(const char* form, const QByteArray& chunks)
{
    return "RIFF" + le32(static_cast<quint32>(4 + chunks.size())) + QByteArray(form, 4) + chunks;
}
// Builds the 16-byte PCM format body without checking its arguments, so the malformed cases can
// use it too. Two channels of 8 bits at 22050 Hz give a block of 2 bytes and 44100 bytes per
// second; for 65535 channels of 16 bits the block size is cut to 16 bits, 65534.
QByteArray fmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = static_cast<quint16>(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}
// An 8 kHz mono 16-bit sound of that many milliseconds.
QByteArray pcmWav(int ms) { return riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", QByteArray(ms * 16, '\x11'))); }

// The captured sound: byte i of the endless stream.
char capturedByte(qint64 i) { return static_cast<char>((i * 7 + 3) & 0xFF); }

// Time stands still unless a test calls advance(), so the limits can be checked to the
// millisecond. A CWave local to a test body is destroyed before TearDown() takes the backend away.
class CWaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetAudioBackend(&backend);
        // Notices arrive as a command of the owner window and are only counted; the tests compare
        // the running total.
        owner.OnCommandId(ID_WAVE_DONE, [this] { ++notices; });
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
        SetMessageBoxHook([this](const QString& text, const QString& caption, UINT) {
            boxes << caption + QLatin1Char('|') + text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Null returns to the system's own devices. All three registrations refer to this fixture
        // and must not outlive it.
        SetAudioBackend(nullptr);
        SetAppLogHook({});
        SetMessageBoxHook({});
    }

    // Replaces a file of the same name. The QFile is closed on return, so the caller finds all
    // bytes on disk.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Moves the clock; the devices catch up; posted notices are delivered.
    void advance(qint64 ms)
    {
        // The order matters: the devices read the new time in poll(), and the notices they post
        // are delivered by processEvents(). advance(0) therefore delivers what is pending without
        // letting time pass.
        clockMs += ms;
        backend.poll();
        QCoreApplication::processEvents();
    }
    bool logged(const QString& prefix) const
    {
        for (const QString& l : logs)
            if (l.startsWith(prefix))
                return true;
        return false;
    }

    // Declared before the backend, whose clock function reads it.
    qint64 clockMs = 1000;
    NullAudioBackend backend{[this] { return clockMs; },
                             [](qint64 offset, qint64 count) {
                                 // The bytes depend only on their offset in the stream, so the
                                 // same sound results however the reads are divided.
                                 QByteArray b(count, '\0');
                                 for (qint64 i = 0; i < count; ++i)
                                     b[i] = capturedByte(offset + i);
                                 return b;
                             }};
    QTemporaryDir dir;
    CWindow owner;
    int notices = 0;
    QStringList logs;
    QStringList boxes;
};

TEST_F(CWaveTest, RecordingOfTwoAndAHalfSecondsIsAByteExactWavFile)
{
    const QString path = dir.filePath(QStringLiteral("rec.wav"));
    CWave wave;
    EXPECT_EQ(wave.StartRecord(path), 1);
    EXPECT_TRUE(wave.isRecording());
    // The steps add up to 2500 ms; at 8000 samples of 2 bytes per second, 16 bytes per
    // millisecond, that is 40000 bytes.
    for (int step : {333, 333, 334, 1000, 500}) // uneven reads: nothing lost or doubled between them
        advance(step);
    EXPECT_EQ(wave.StopRecord(), 1);
    EXPECT_FALSE(wave.isRecording());
    EXPECT_TRUE(backend.inputs().empty()) << "the input device is closed";

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The recorder writes an 18-byte format chunk, the 16 PCM bytes and a zero extension size, so
    // the head takes 12 + 8 + 18 + 8 = 46 bytes. The RIFF size is 38 + 40000 = 40038.
    const QByteArray head = "RIFF" + le32(40038) + "WAVE" + "fmt " + le32(18) + le16(1) + le16(1) + le32(8000) +
                            le32(16000) + le16(2) + le16(16) + le16(0) + "data" + le32(40000);
    ASSERT_EQ(bytes.size(), 46 + 40000);
    EXPECT_EQ(bytes.left(46).toHex(), head.toHex());
    // Counted rather than checked one by one, so a shifted recording gives one failure instead of
    // thousands. The source runs 3, 10, 17 and so on, which makes a lost or doubled sample shift
    // everything behind it.
    int wrong = 0;
    for (int i = 0; i < 40000; ++i)
        wrong += bytes[46 + i] != capturedByte(i);
    EXPECT_EQ(wrong, 0) << "the captured samples, in order";

    // The player reads it back.
    ASSERT_TRUE(wave.Load(path));
    EXPECT_EQ(wave.channels(), 1);
    EXPECT_EQ(wave.samplesPerSecond(), 8000u);
    EXPECT_EQ(wave.bitsPerSample(), 16);
    EXPECT_EQ(wave.dataLength(), 40000u);
}

TEST_F(CWaveTest, MalformedFilesAreRefusedAndNothingPlays)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        // The beginning of the text expected in the log after the path.
        const char* reason;
    };
    const Case cases[] = {
        {"empty file", QByteArray(), "not a RIFF file"},
        {"not RIFF", "RIFX" + pcmWav(10).mid(4), "not a RIFF file"},
        {"not WAVE", riff("AVI ", chunk("fmt ", fmtBody(1, 1, 8000, 16))), "not a WAVE file"},
        {"no fmt", riff("WAVE", chunk("data", QByteArray(100, 'x'))), "no format chunk"},
        {"short fmt", riff("WAVE", chunk("fmt ", QByteArray(8, '\1')) + chunk("data", "xx")), "the format chunk is too short"},
        {"not PCM", riff("WAVE", chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", "xxxx")), "not PCM (format tag 3)"},
        {"24-bit", riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 24)) + chunk("data", "xxx")), "24-bit samples"},
        {"no channels", riff("WAVE", chunk("fmt ", fmtBody(1, 0, 8000, 16)) + chunk("data", "xx")), "0 channels"},
        {"65535 channels", riff("WAVE", chunk("fmt ", fmtBody(1, 65535, 8000, 16)) + chunk("data", "xx")), "65535 channels"},
        {"0-bit samples", riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 0)) + chunk("data", "xx")), "0-bit samples"},
        {"no sample rate", riff("WAVE", chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", "xx")), "a sample rate of 0 Hz"},
        {"block size", riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 16).left(12) + le16(0) + le16(16)) + chunk("data", "xx")),
         "the block size 0"},
        {"no data", riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 16))), "no data chunk"},
        {"zero-length data", riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", "")), "no sound data"},
        {"data chunk too short for a frame", riff("WAVE", chunk("fmt ", fmtBody(1, 2, 8000, 16)) + "data" + le32(400) + "xyz"),
         "no sound data"},
    };
    // The last case claims 400 bytes but holds 3. A stereo 16-bit frame needs 4, so not one whole
    // frame is there and the sound counts as empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        const QString path = file(QStringLiteral("bad.wav"), c.bytes);
        // A new player for each case, so format and length start empty and nothing of the previous
        // file can hide a wrong result.
        CWave wave;
        wave.SetNotify(&owner, ID_WAVE_DONE);
        EXPECT_FALSE(wave.Load(path));
        EXPECT_TRUE(logged(QStringLiteral("CWave::Load: ") + path + QStringLiteral(": ") + c.reason))
            << logs.join('\n').toStdString();
        EXPECT_EQ(wave.dataLength(), 0u);
        EXPECT_EQ(wave.channels(), 0);
        EXPECT_TRUE(backend.outputs().empty()) << "no device is opened for it";
        // Play() succeeds when no sound is loaded. It fails only in the later test, where a sound
        // is loaded but no device took it.
        EXPECT_TRUE(wave.Play(false)) << "nothing to play";
        EXPECT_FALSE(wave.isPlaying());
        advance(1000);
        EXPECT_EQ(notices, 0);
    }

    // A data chunk that claims more than the file holds: the whole frames
    // that are there, and nothing is allocated for the claim.
    const QString cut = file(QStringLiteral("cut.wav"), riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 16))) + "data" +
                                                            le32(0x7FFFFFF0) + QByteArray(101, 'x'));
    CWave claimed;
    ASSERT_TRUE(claimed.Load(cut)) << logs.join('\n').toStdString();
    // Of the 101 bytes present, 50 frames of 2 bytes are whole; the odd byte is dropped.
    EXPECT_EQ(claimed.dataLength(), 100u);

    // A longer format chunk and an odd-sized chunk before the data are fine.
    const QString good = file(QStringLiteral("good.wav"),
                              riff("WAVE", chunk("fmt ", fmtBody(1, 2, 22050, 8) + le16(0)) + chunk("LIST", "abc") +
                                               chunk("data", QByteArray(4410, 'x'))));
    // The 3-byte LIST chunk is followed by a pad byte. A reader that did not skip it would look
    // for the data chunk one byte too early.
    CWave wave;
    ASSERT_TRUE(wave.Load(good)) << logs.join('\n').toStdString();
    EXPECT_EQ(wave.channels(), 2);
    EXPECT_EQ(wave.samplesPerSecond(), 22050u);
    EXPECT_EQ(wave.bitsPerSample(), 8);
    EXPECT_EQ(wave.dataLength(), 4410u);
    // The player called "claimed" is still alive and keeps its device open, so this sound's output
    // is the second one.
    ASSERT_EQ(backend.outputs().size(), 2u);
    EXPECT_EQ(backend.outputs()[1]->format().bytesPerSecond(), 44100);
}

TEST_F(CWaveTest, EndOfSoundNoticeFollowsTheSoundsPace)
{
    const QString path = file(QStringLiteral("second.wav"), pcmWav(1000));
    CWave wave;
    wave.SetNotify(&owner, ID_WAVE_DONE);
    ASSERT_TRUE(wave.Load(path));

    // Once: the notice comes when the second is over, and only then.
    ASSERT_TRUE(wave.Play(false));
    EXPECT_TRUE(wave.isPlaying());
    // One millisecond before the end there must be no notice; the next one completes the second.
    advance(999);
    EXPECT_EQ(notices, 0);
    advance(1);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(wave.isPlaying());
    EXPECT_TRUE(wave.Stop());
    // Delivers anything Stop() might have posted, so an extra notice would be counted here.
    advance(0);
    EXPECT_EQ(notices, 1) << "stopping a sound that ended says nothing more";

    // Play on a playing sound does not restart it.
    ASSERT_TRUE(wave.Play(false));
    advance(600);
    // Called 600 ms into the sound. Had it started over, the end would lie at 1600 ms and the
    // notice would be missing after the next 400.
    EXPECT_TRUE(wave.Play(false));
    advance(400);
    EXPECT_EQ(notices, 2);

    // Stopped: one notice, however often it is stopped.
    ASSERT_TRUE(wave.Play(false));
    // Stopping early does send the notice, which advance(0) then delivers; the second Stop() finds
    // nothing playing and adds none.
    advance(300);
    EXPECT_TRUE(wave.Stop());
    EXPECT_TRUE(wave.Stop());
    advance(0);
    EXPECT_EQ(notices, 3);
    EXPECT_FALSE(wave.isPlaying());

    // Looping: nothing until it is stopped.
    ASSERT_TRUE(wave.Play(true));
    // Five full lengths pass: neither the end of a round nor the start of the next may be
    // reported.
    for (int i = 0; i < 5; ++i)
        advance(1000);
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(wave.isPlaying());
    wave.Stop();
    advance(0);
    EXPECT_EQ(notices, 4);

    // Load then Play starts from the beginning.
    ASSERT_TRUE(wave.Play(false));
    advance(600);
    ASSERT_TRUE(wave.Load(path)); // closes the playing sound: its notice
    advance(0);
    EXPECT_EQ(notices, 5);
    ASSERT_TRUE(wave.Play(false));
    // If playback had gone on from the old position, only 400 ms would be left and the notice
    // would already come within this step.
    advance(600);
    EXPECT_EQ(notices, 5);
    advance(400);
    EXPECT_EQ(notices, 6);
}

TEST_F(CWaveTest, NoticeToAClosedWindowIsDropped)
{
    auto window = std::make_unique<CWindow>();
    int received = 0;
    window->OnCommandId(ID_WAVE_DONE, [&received] { ++received; });
    CWave wave;
    wave.SetNotify(window.get(), ID_WAVE_DONE);
    ASSERT_TRUE(wave.Load(file(QStringLiteral("short.wav"), pcmWav(100))));
    ASSERT_TRUE(wave.Play(false));
    // The window goes while the sound still plays and the player still has it as its receiver. The
    // sound must end as usual, without the notice reaching the handler.
    window.reset();
    advance(100);
    EXPECT_FALSE(wave.isPlaying());
    EXPECT_EQ(received, 0);
}

TEST_F(CWaveTest, OutputDeviceThatRefusesLeavesTheSoundLoadedButNotPlaying)
{
    backend.refuseOutput = QStringLiteral("device busy");
    CWave wave;
    wave.SetNotify(&owner, ID_WAVE_DONE);
    // Load() opens the output device as well as reading the file, so it reports failure here
    // although the sound was read: 100 ms x 16 bytes = 1600.
    EXPECT_FALSE(wave.Load(file(QStringLiteral("s.wav"), pcmWav(100))));
    EXPECT_TRUE(logged(QStringLiteral("CWave::OpenOutput: cannot open output device -1: device busy")));
    EXPECT_EQ(wave.dataLength(), 1600u) << "the sound stays loaded";
    EXPECT_FALSE(wave.Play(false));
    EXPECT_FALSE(wave.isPlaying()) << "playing only once a device took the sound";
    // Stopping what never played succeeds and sends no notice, as the count below confirms.
    EXPECT_TRUE(wave.Stop());
    advance(200);
    EXPECT_EQ(notices, 0);
}

TEST_F(CWaveTest, VolumeLevelsScaleToBothChannels)
{
    CWave wave;
    ASSERT_TRUE(wave.Load(file(QStringLiteral("v.wav"), pcmWav(10))));
    ASSERT_EQ(backend.outputs().size(), 1u);
    const NullAudioOutput* out = backend.outputs()[0];
    // The expected values follow from scaling the percentage to 0..255, rounded down, and
    // multiplying by 257, which puts the same value in both bytes: 50 gives 127 and so 0x7F7F, 1
    // gives 2 and so 0x0202, 100 gives exactly 0xFFFF.
    const struct {
        int level;
        quint16 expected;
    } cases[] = {{100, 0xFFFF}, {50, 127 * 257}, {1, 2 * 257}, {0, 0}};
    for (const auto& c : cases) {
        wave.SetVolume(c.level);
        EXPECT_EQ(out->leftVolume(), c.expected) << c.level;
        EXPECT_EQ(out->rightVolume(), c.expected) << c.level;
    }
}

TEST_F(CWaveTest, RecordingFailuresAreShownLoggedAndCloseEverything)
{
    CWave wave;
    // A file that cannot be created.
    const QString unreachable = dir.filePath(QStringLiteral("missing/rec.wav"));
    // StartRecord() returns 1 even when it fails; whether a recording runs has to be read from
    // isRecording().
    EXPECT_EQ(wave.StartRecord(unreachable), 1);
    EXPECT_FALSE(wave.isRecording());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error|Can not open file...")});
    EXPECT_TRUE(logged(QStringLiteral("CWave::StartRecord: Can not open file... ") + unreachable));
    EXPECT_TRUE(backend.inputs().empty()) << "the input device is closed again";

    // A device that does not start: no file is left behind.
    boxes.clear();
    backend.refuseInputStart = true;
    const QString path = dir.filePath(QStringLiteral("rec.wav"));
    // The older file shows what a failed start does to an existing recording: it is gone as well.
    file(QStringLiteral("rec.wav"), "an older recording");
    EXPECT_EQ(wave.StartRecord(path), 1);
    EXPECT_FALSE(wave.isRecording());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error|Can not Start Rec")});
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(backend.inputs().empty());

    // No input device: said in the log only.
    boxes.clear();
    backend.refuseInputStart = false;
    // The refusal now comes at opening the device instead of at starting it, which changes the
    // report from a message box to a log line.
    backend.refuseInput = QStringLiteral("no such device");
    EXPECT_EQ(wave.StartRecord(path), 1);
    EXPECT_FALSE(wave.isRecording());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("CWave::StartRecord: cannot open input device -1: no such device")));
}

TEST_F(CWaveTest, SecondStartKeepsTheRunningRecordingAndTheObjectCompletesItsFile)
{
    const QString first = dir.filePath(QStringLiteral("first.wav"));
    const QString second = dir.filePath(QStringLiteral("second.wav"));
    {
        CWave wave;
        ASSERT_EQ(wave.StartRecord(first), 1);
        advance(250);
        // Returns 1 like a successful start, but the second path is not even created and the first
        // recording goes on.
        EXPECT_EQ(wave.StartRecord(second), 1);
        EXPECT_TRUE(wave.isRecording());
        EXPECT_FALSE(QFile::exists(second));
        advance(250);
        // Destroyed while recording: the file is completed.
    }
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Both quarters of a second are in the first file: 500 ms x 16 = 8000 bytes after the 46-byte
    // head.
    ASSERT_EQ(bytes.size(), 46 + 8000);
    // The two sizes in the head are known only at the end of a recording: 38 + 8000 for the RIFF
    // chunk at offset 4 and 8000 for the data at offset 42. Correct values show that the
    // destructor finished the file.
    EXPECT_EQ(bytes.mid(4, 4), le32(8038));
    EXPECT_EQ(bytes.mid(42, 4), le32(8000));
}

// This machine has no sound card: the system's devices are silent stand-ins
// that still keep each sound's pace, and say so once.
TEST_F(CWaveTest, WithoutASoundDeviceSoundsKeepTheirRealPace)
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "this machine has a sound device";
    // Leaves the fixture's devices for the system's, so clockMs and advance() have no effect from
    // here on and real time counts.
    SetAudioBackend(nullptr);
    const QString path = file(QStringLiteral("pace.wav"), pcmWav(150));
    CWave wave;
    wave.SetNotify(&owner, ID_WAVE_DONE);
    ASSERT_TRUE(wave.Load(path));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(wave.Play(false));
    // The event loop has to run for the notice to arrive; the 5 seconds are only an upper limit
    // for a slow machine.
    ASSERT_TRUE(PumpUntil([this] { return notices == 1; }, 5000));
    EXPECT_GE(t.elapsed(), 150);
    CWave other;
    ASSERT_TRUE(other.Load(path));
    // Two players have loaded a sound by now, and still the line is there once.
    EXPECT_EQ(logs.count(QStringLiteral("CWave: no audio output device: sounds play silently")), 1);

    // A recording holds silence of its length.
    const QString rec = dir.filePath(QStringLiteral("silence.wav"));
    wave.StartRecord(rec);
    // The return value of StartRecord() would not show a failure, so the state is asserted before
    // time is spent.
    ASSERT_TRUE(wave.isRecording());
    t.restart();
    PumpUntil([&t] { return t.elapsed() >= 200; }, 1000);
    wave.StopRecord();
    QFile f(rec);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // At least 200 ms at 16 bytes each must follow the head; the real clock may add more, so only
    // the lower limit is checked.
    EXPECT_GE(bytes.size(), 46 + 16 * 200);
    EXPECT_EQ(bytes.mid(46).count('\0'), bytes.size() - 46);
    EXPECT_EQ(logs.count(QStringLiteral("CWave: no audio input device: recordings hold silence")), 1);
}

} // namespace

// A sound file of gigabytes (sparse: the test stays fast) is refused from its
// head without being read, by the player and by the check before the SDK.
TEST_F(CWaveTest, HugeSoundFilesAreRefusedUnread)
{
    // The head is 44 bytes here, with a 16-byte format chunk. Stretching the file to the claimed
    // length plus 44 makes the claim true, unlike the cut file above, which loads the little it
    // holds.
    const QString path = file(QStringLiteral("huge.wav"), riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 16))) +
                                                              "data" + le32(0x7FFFFFF0));
    ASSERT_TRUE(QFile::resize(path, qint64(0x7FFFFFF0) + 44));
    QElapsedTimer clock;
    clock.start();
    CWave wave;
    EXPECT_FALSE(wave.Load(path));
    EXPECT_TRUE(logged(QStringLiteral("CWave::Load: ") + path + QStringLiteral(": the sound is too long (2147483632 bytes)")))
        << logs.join('\n').toStdString();
    EXPECT_EQ(wave.dataLength(), 0u);
    WaveFormat format;
    // Starts at 1 so that the 0 expected below can only come from check() itself.
    std::uint32_t bytes = 1;
    QString error;
    EXPECT_FALSE(WaveFile::check(path, format, bytes, error));
    EXPECT_EQ(bytes, 0u);
    // Reading two gigabytes would hardly fit into a second, so the limit stands for "not read".
    EXPECT_LT(clock.elapsed(), 1000);

    // The largest sound allowed still loads.
    const QString big = file(QStringLiteral("big.wav"), riff("WAVE", chunk("fmt ", fmtBody(1, 1, 8000, 16))) + "data" +
                                                           le32(WaveFile::kMaxSoundBytes));
    // Exactly kMaxSoundBytes of data, so the limit itself is still allowed. Only check() is asked,
    // which spares the test a load of that size.
    ASSERT_TRUE(QFile::resize(big, qint64(WaveFile::kMaxSoundBytes) + 44));
    EXPECT_TRUE(WaveFile::check(big, format, bytes, error)) << error.toStdString();
    EXPECT_EQ(bytes, WaveFile::kMaxSoundBytes);
}

// The ring tone on the ringer and on the speaker, and again at every ring
// start: one read of the file, one copy of its sound. A changed file is read
// again at its next load.
TEST_F(CWaveTest, EachSoundIsReadOnceWhileItsFileStaysTheSame)
{
    const QString path = file(QStringLiteral("ring.wav"), pcmWav(300));
    // The counter runs on across tests, so only differences from this value are compared.
    const std::uint64_t before = SoundCache::fileReads();
    CWave ringer;
    CWave speaker;
    ASSERT_TRUE(ringer.Load(path));
    ASSERT_TRUE(speaker.Load(path));
    EXPECT_TRUE(ringer.Play(true));
    EXPECT_TRUE(ringer.Stop());
    // The third load of the unchanged file, after a play and a stop, must not raise the count
    // above one read.
    ASSERT_TRUE(ringer.Load(path));
    EXPECT_EQ(SoundCache::fileReads() - before, 1u);
    EXPECT_EQ(ringer.dataLength(), 300u * 16u);

    // Another sound of another length in the same file.
    QFile::remove(path);
    file(QStringLiteral("ring.wav"), pcmWav(500));
    // The new length tells the two sounds apart: 8000 bytes instead of 4800 show that the player
    // got the new content.
    ASSERT_TRUE(speaker.Load(path));
    EXPECT_EQ(SoundCache::fileReads() - before, 2u);
    EXPECT_EQ(speaker.dataLength(), 500u * 16u);
    // A file that went away is not played from memory.
    QFile::remove(path);
    // The ringer still had the 300 ms sound from before. A failed load empties it, so the old
    // sound cannot be played by mistake.
    EXPECT_FALSE(ringer.Load(path));
    EXPECT_EQ(ringer.dataLength(), 0u);
}
