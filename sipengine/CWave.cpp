/*
 * Plays one WAV sound at a time and records microphone sound to a WAV file, both through the audio
 * backend's streams. Load reads the whole sound and opens the output, Play writes it in one piece,
 * and the stream's done callback either writes it again for a loop or ends it and posts the
 * notice. Recording writes a file head with zero sizes, appends captured bytes through a callback,
 * and StopRecord fills the sizes in. Playback and recording share the device id but otherwise keep
 * separate state, so both can run at once.
 */
#include "sipengine/CWave.h"

#include "foundation/AppLog.h"
#include "platform/CWnd.h"
#include "platform/MessageBox.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/SoundCache.h"
#include "platform/audio/WaveFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QtEndian>

// Every operation runs on the user-interface thread, and the devices report
// played buffers and captured sound on that thread too (through its event
// loop), so the flags, the sound and the recording file need no lock.
struct CWave::Impl {
    WaveFormat format;
    // Kept whole in memory, because a looping sound is written from it again after each pass.
    QByteArray data;
    std::unique_ptr<AudioOutputStream> output;
    std::unique_ptr<AudioInputStream> input;
    QFile file;
    // Bytes of sound really written to the file; StopRecord derives both size fields from it.
    quint32 recorded = 0;
    // Once set, later captured sound is dropped until the next recording starts, so no bytes land
    // behind a gap.
    bool writeFailed = false;
    bool playing = false;
    bool looping = false;
    bool recording = false;
    // Read when a stream is opened, so changing it leaves an open stream on its old device.
    int deviceId = -1;
    HWND notifyWindow = nullptr;
    int notifyId = 0;
    QString recordPath;

    void closePlayback(CWave& wave);
    bool openOutput();
    void onPlaybackDone();
    bool startRecordFormat(int channels, int rate, int bits);
    void onRecordData(const QByteArray& bytes);
    bool failRecording(const QString& message);
    void closeInput();
};

namespace {

constexpr int kMaxRecordPath = 1023;

// Said once per run: where there is no sound device, sounds still keep their
// pace and recordings still make files, but nobody hears or is heard.
void noteNullDevice(bool isNull, bool output)
{
    static bool toldOutput = false;
    static bool toldInput = false;
    bool& told = output ? toldOutput : toldInput;
    // A real device leaves the flag unset, so the first null device after it is still reported.
    if (!isNull || told)
        return;
    told = true;
    AppLog(QStringLiteral("CWave"), output ? QStringLiteral("no audio output device: sounds play silently")
                                           : QStringLiteral("no audio input device: recordings hold silence"));
}

HWND activeWindowHandle()
{
    const CWnd* active = CWndFromWidget(QApplication::activeWindow());
    return active ? active->GetSafeHwnd() : nullptr;
}

void showError(const QString& text) { MessageBox(activeWindowHandle(), text, QStringLiteral("Error"), MB_OK); }

} // namespace

void CWave::Impl::closePlayback(CWave& wave)
{
    // Stop has to run before the fields are cleared: with empty data or playing already false it
    // returns early and would not reset the device.
    wave.Stop();
    output.reset();
    playing = false;
    data.clear();
    format = WaveFormat{};
}

bool CWave::Impl::openOutput()
{
    PcmFormat pcm;
    pcm.channels = format.channels;
    pcm.samplesPerSecond = static_cast<int>(format.samplesPerSecond);
    pcm.bitsPerSample = format.bitsPerSample;
    QString error;
    output = AudioBackendInUse().openOutput(deviceId, pcm, error);
    playing = false;
    if (!output) {
        AppLog(QStringLiteral("CWave::OpenOutput"),
               QStringLiteral("cannot open output device %1: %2").arg(deviceId).arg(error));
        return false;
    }
    noteNullDevice(output->isNullDevice(), true);
    // Capturing this is sound because the Impl owns the stream, so the callback cannot outlive
    // what it points to.
    output->done = [this] { onPlaybackDone(); };
    return true;
}

void CWave::Impl::onPlaybackDone()
{
    // Stop clears playing before it resets the device, so a stopped loop ends here instead of
    // starting again. If the device refuses the repeat, the sound ends like a single one and the
    // notice is still sent.
    if (playing && looping) {
        if (output->write(data))
            return; // the same sound again, without a gap
        AppLog(QStringLiteral("CWave::OnPlaybackDone"), QStringLiteral("the output device refused the sound again"));
    }
    playing = false;
    // A window that is gone no longer takes messages: the notice is dropped.
    if (notifyWindow)
        PostMessage(notifyWindow, WM_COMMAND, MAKEWPARAM(static_cast<UINT>(notifyId), 0), 0);
}

bool CWave::Impl::startRecordFormat(int channels, int rate, int bits)
{
    // The open input stream, not the recording flag, marks a running recording.
    if (input) {
        AppLog(QStringLiteral("CWave::StartRecord"), QStringLiteral("already recording"));
        return false;
    }
    WaveFormat f;
    f.formatTag = WaveFile::kFormatPcm;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSecond = static_cast<std::uint32_t>(rate);
    f.bitsPerSample = static_cast<std::uint16_t>(bits);
    // For the one channel, 8000 Hz and 16 bits that StartRecord passes, a block is 2 bytes and a
    // second takes 16000.
    f.blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    f.averageBytesPerSecond = static_cast<std::uint32_t>((bits / 8) * rate);

    PcmFormat pcm;
    pcm.channels = channels;
    pcm.samplesPerSecond = rate;
    pcm.bitsPerSample = bits;
    QString error;
    // The device is opened before the file is touched, so a missing device does not cost the
    // operator an existing recording of that name.
    input = AudioBackendInUse().openInput(deviceId, pcm, error);
    if (!input) {
        recording = false;
        AppLog(QStringLiteral("CWave::StartRecord"),
               QStringLiteral("cannot open input device %1: %2").arg(deviceId).arg(error));
        return false;
    }
    noteNullDevice(input->isNullDevice(), false);

    if (QFileInfo(recordPath).isFile())
        QFile::remove(recordPath); // a new recording never appends to an old one
    file.setFileName(recordPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return failRecording(QStringLiteral("Can not open file..."));
    // The sizes are not known yet, so the head is written for 0 bytes of sound and corrected by
    // StopRecord.
    const QByteArray head = WaveFile::recordHead(f, 0);
    struct Piece {
        int from;
        int to;
        const char* message;
    };
    // The ranges join without gaps from 0 to the full head size; splitting the head lets each part
    // report its own failure.
    const Piece pieces[] = {
        {0, WaveFile::kFormatChunkOffset, "Can not write file(1)..."},
        {WaveFile::kFormatChunkOffset, WaveFile::kFormatOffset, "Can not write file(2)..."},
        {WaveFile::kFormatOffset, WaveFile::kDataChunkOffset, "Can not write header..."},
        {WaveFile::kDataChunkOffset, WaveFile::kRecordHeadSize, "Can not write file(4)..."},
    };
    for (const Piece& p : pieces)
        if (file.write(head.constData() + p.from, p.to - p.from) != p.to - p.from)
            return failRecording(QString::fromLatin1(p.message));

    // The counters are cleared and the callback set before start(), so the first captured bytes
    // are already counted from zero.
    recorded = 0;
    writeFailed = false;
    input->data = [this](const QByteArray& bytes) { onRecordData(bytes); };
    if (!input->start())
        return failRecording(QStringLiteral("Can not Start Rec"));
    recording = true;
    return true;
}

// Returns false in each case, so a failing step can log, clean up and leave in one statement. The
// input is closed before the file, and the message is shown last, when the state is settled.
bool CWave::Impl::failRecording(const QString& message)
{
    AppLog(QStringLiteral("CWave::StartRecord"), message + QStringLiteral(" ") + recordPath);
    closeInput();
    // If the open itself failed there is nothing to remove.
    if (file.isOpen()) {
        file.close();
        QFile::remove(recordPath); // no half-made recording is left behind
    }
    recording = false;
    showError(message);
    return false;
}

void CWave::Impl::closeInput()
{
    if (!input)
        return;
    input->stop();
    input.reset();
}

void CWave::Impl::onRecordData(const QByteArray& bytes)
{
    if (!file.isOpen() || writeFailed)
        return;
    const qint64 room = WaveFile::kMaxRecordData - recorded;
    // With 100 bytes of room and 320 arriving, 100 are written and 220 dropped. That is not a
    // write failure, because written still equals count.
    const qint64 count = std::min<qint64>(bytes.size(), room);
    if (count < bytes.size())
        AppLog(QStringLiteral("CWave::OnRecordData"), QStringLiteral("the recording is as long as a WAV file can be"));
    const qint64 written = count > 0 ? file.write(bytes.constData(), count) : 0;
    // A partial write counts with the bytes it managed, so the sizes in the head still fit the
    // file.
    if (written > 0)
        recorded += static_cast<quint32>(written);
    if (written != count) {
        writeFailed = true;
        AppLog(QStringLiteral("CWave::OnRecordData"),
               QStringLiteral("cannot write the recording %1: %2").arg(recordPath, file.errorString()));
    }
}

CWave::CWave() : m_impl(new Impl) {}

// Ending a running recording here completes its file, so destroying the object loses nothing
// already captured.
CWave::~CWave()
{
    m_impl->closePlayback(*this);
    StopRecord();
    delete m_impl;
}

int CWave::SetDevice(int deviceId)
{
    m_impl->deviceId = deviceId;
    return 1;
}

int CWave::SetNotify(CWnd* window, int commandId)
{
    // The handle is kept rather than the pointer; a null window switches the notice off.
    m_impl->notifyWindow = window ? window->GetSafeHwnd() : nullptr;
    m_impl->notifyId = commandId;
    return 1;
}

bool CWave::Load(const QString& path)
{
    // The old sound goes first, so after a failed read the player holds none and Play returns true
    // without playing.
    m_impl->closePlayback(*this);
    QString error;
    if (!SoundCache::read(path, m_impl->format, m_impl->data, error)) {
        m_impl->format = WaveFormat{};
        AppLog(QStringLiteral("CWave::Load"), path + QStringLiteral(": ") + error);
        return false;
    }
    return m_impl->openOutput();
}

bool CWave::Play(bool loop)
{
    Impl& d = *m_impl;
    // Set even while the sound is playing: Play(false) during a loop lets the current pass finish
    // and then ends it.
    d.looping = loop;
    if (d.data.isEmpty() || d.playing)
        return true;
    if (!d.output) {
        AppLog(QStringLiteral("CWave::Play"), QStringLiteral("no output device is open"));
        return false;
    }
    if (!d.output->write(d.data)) {
        AppLog(QStringLiteral("CWave::Play"), QStringLiteral("the output device refused the sound"));
        return false;
    }
    d.playing = true;
    return true;
}

bool CWave::Stop()
{
    Impl& d = *m_impl;
    if (d.data.isEmpty() || !d.playing)
        return true;
    d.playing = false;
    // The device hands the buffer back as done: that posts the notice.
    return !d.output || d.output->reset();
}

void CWave::SetVolume(int level)
{
    // A level given while no output is open is dropped, not remembered for the next Load.
    if (!m_impl->output)
        return;
    // level x 2.55, truncated toward zero, low 8 bits; in integers so that
    // 100 gives 255 exactly.
    const auto b = static_cast<quint16>((level * 255 / 100) & 0xFF);
    // Multiplying by 257 repeats the byte in both halves of the 16-bit level, so the range is used
    // fully: 50 gives 127 and then 32639, 100 gives 255 and then 65535.
    m_impl->output->setVolume(static_cast<quint16>(b * 257), static_cast<quint16>(b * 257));
}

int CWave::StartRecord(const QString& path)
{
    // A running recording keeps its file.
    if (!m_impl->input)
        m_impl->recordPath = path.left(kMaxRecordPath);
    m_impl->startRecordFormat(1, 8000, 16);
    return 1;
}

int CWave::StopRecord()
{
    Impl& d = *m_impl;
    // The file must still be open here, as the last captured bytes pass through onRecordData and
    // raise the count used below.
    d.closeInput(); // hands over what was captured last
    if (d.file.isOpen()) {
        char size[4];
        bool ok = true;
        // The RIFF size leaves out the first 8 bytes, its own tag and size field. For 16000 bytes
        // of sound it is 16000 plus the head size minus 8, while the data size is 16000.
        qToLittleEndian<quint32>(d.recorded + (WaveFile::kRecordHeadSize - 8), size);
        ok = ok && d.file.seek(WaveFile::kRiffSizeOffset) && d.file.write(size, 4) == 4;
        qToLittleEndian<quint32>(d.recorded, size);
        ok = ok && d.file.seek(WaveFile::kDataSizeOffset) && d.file.write(size, 4) == 4;
        // flush() stands first so that it runs even after a failed write; the file is closed in
        // either case.
        ok = d.file.flush() && ok;
        d.file.close();
        if (!ok) {
            AppLog(QStringLiteral("CWave::StopRecord"), QStringLiteral("Error closing file ") + d.recordPath);
            showError(QStringLiteral("Error closing file"));
        }
    }
    d.recording = false;
    return 1;
}

uint16_t CWave::channels() const { return m_impl->format.channels; }
uint32_t CWave::samplesPerSecond() const { return m_impl->format.samplesPerSecond; }
uint16_t CWave::bitsPerSample() const { return m_impl->format.bitsPerSample; }
uint32_t CWave::dataLength() const { return static_cast<uint32_t>(m_impl->data.size()); }
bool CWave::isPlaying() const { return m_impl->playing; }
bool CWave::isRecording() const { return m_impl->recording; }
