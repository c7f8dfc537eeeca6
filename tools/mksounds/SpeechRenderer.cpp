/*
 * Produces a spoken sound by running two external programs in turn: espeak-ng writes the text to a
 * WAV file, and sox converts that into the console's format. Both files live in a temporary folder
 * that lasts for one call, and the result is handed back in memory.
 */
#include "SpeechRenderer.h"

#include "ToneSynth.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

bool Run(const QString& program, const QStringList& args, const QString& origin, QString* error)
{
    // Looked up beforehand so that a missing program gets its own message rather than a general
    // failure.
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        *error = origin + ": " + program + " is not installed";
        return false;
    }
    QProcess process;
    // Merging the channels puts what the program printed on stderr into the error message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(exe, args);  // no shell: the text is one argument
    // The wait is limited to two minutes. A crash and a nonzero exit code are tested separately,
    // as the exit code means nothing after a crash.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = origin + ": " + program + " failed: " + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

}  // namespace

namespace SpeechRenderer {

bool Render(const SoundSpec& spec, QByteArray* wav, QString* error)
{
    const QString text = spec.Attr("text");
    if (text.trimmed().isEmpty()) {
        *error = spec.origin + ": speech needs text=";
        return false;
    }
    bool ok = true;
    const int speed = spec.Attr("speed", "150").toInt(&ok);
    if (!ok || speed < 80 || speed > 300) {
        *error = spec.origin + ": speed must be 80 to 300 words per minute";
        return false;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = spec.origin + ": no temporary folder";
        return false;
    }
    const QString spoken = dir.filePath("spoken.wav");
    const QString converted = dir.filePath("converted.wav");
    // The "--" ends the options, so a text that begins with a dash is still spoken.
    if (!Run("espeak-ng", {"-v", spec.Attr("voice", "en-us"), "-s", QString::number(speed), "-w", spoken, "--", text},
             spec.origin, error))
        return false;
    // Format options placed before the output name apply to the output. The norm effect then
    // brings the peak to -3 dB, so that sounds come out equally loud at their peaks.
    if (!Run("sox", {spoken, "-r", QString::number(ToneSynth::kSampleRate), "-c", "1", "-b", "16", "-e",
                     "signed-integer", converted, "norm", "-3"},
             spec.origin, error))
        return false;
    QFile file(converted);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = spec.origin + ": sox wrote no file";
        return false;
    }
    *wav = file.readAll();
    return true;
}

}  // namespace SpeechRenderer
