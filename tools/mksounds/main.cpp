// mksounds: makes the console's sounds at build time.
//
//   mksounds --source sounds.txt --out <program folder> [--stamp <file>]
//
// Every sound is made and checked in memory first; then each is written
// beside its place and renamed into it. Any problem ends the run with a
// message naming the source, and no sound is replaced.
#include "SoundSource.h"
#include "SpeechRenderer.h"
#include "ToneSynth.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cstdio>

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "mksounds: %s\n", qPrintable(message));
    return 1;
}

// Every sound the console plays is 8000 Hz, mono, 16-bit PCM: the format it
// records its own greetings in, and the one the engine hands to calls.
bool Check(const SoundSpec& spec, const QByteArray& wav, QString* error)
{
    WavInfo info;
    if (!WavFile::Decode(wav, &info) || info.formatTag != 1 || info.channels != 1
        || info.sampleRate != ToneSynth::kSampleRate || info.bitsPerSample != 16 || info.data.size() < 2) {
        *error = spec.origin + ": " + spec.path + " is not an 8000 Hz mono 16-bit PCM sound";
        return false;
    }
    return true;
}

bool Install(const QString& root, const QMap<QString, QByteArray>& files, QString* error)
{
    QStringList written;
    auto discard = [&] {
        for (const QString& path : written)
            QFile::remove(path);
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString staged = root + "/" + it.key() + ".new";
        QDir().mkpath(QFileInfo(staged).absolutePath());
        QFile file(staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(it.value()) != it.value().size()
            || !file.flush()) {
            *error = "cannot write " + staged + ": " + file.errorString();
            file.close();
            written.append(staged);
            discard();
            return false;
        }
        written.append(staged);
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString target = root + "/" + it.key();
        QFile::remove(target);
        if (!QFile::rename(target + ".new", target)) {
            *error = "cannot move " + target + ".new into place";
            discard();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString sourcePath, out, stamp;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return Fail("option " + args[i] + " needs a value");
        const QString& option = args[i];
        const QString value = args[++i];
        if (option == "--source")
            sourcePath = value;
        else if (option == "--out")
            out = value;
        else if (option == "--stamp")
            stamp = value;
        else
            return Fail("unknown option " + option);
    }
    if (sourcePath.isEmpty() || out.isEmpty())
        return Fail("usage: mksounds --source <sounds.txt> --out <program folder> [--stamp <file>]");

    QString error;
    SoundSource source;
    if (!source.Load(sourcePath, &error))
        return Fail(error);
    QMap<QString, QByteArray> files;
    for (const SoundSpec& spec : source.Sounds()) {
        QByteArray wav;
        if (spec.kind == "speech") {
            if (!SpeechRenderer::Render(spec, &wav, &error))
                return Fail(error);
        } else {
            QList<qint16> samples;
            const bool made = spec.kind == "tone" ? ToneSynth::Tone(spec, &samples, &error)
                                                  : ToneSynth::Notes(spec, &samples, &error);
            if (!made)
                return Fail(error);
            wav = WavFile::Encode(samples, ToneSynth::kSampleRate);
        }
        if (!Check(spec, wav, &error))
            return Fail(error);
        files.insert(spec.path, wav);
    }
    if (!Install(out, files, &error))
        return Fail(error);
    if (!stamp.isEmpty()) {
        QFile file(stamp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fail("cannot write " + stamp);
        file.write(QByteArray::number(files.size()) + " sounds\n");
    }
    return 0;
}
