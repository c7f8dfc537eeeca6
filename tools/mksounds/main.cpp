// mksounds: makes the console's sounds at build time.
//
//   mksounds --source sounds.txt --out <program folder> [--stamp <file>]
//
// Every sound is made and checked in memory first; then all are written into
// a staging folder beside the program folder and each is renamed into place.
// Any problem ends the run with a message naming the source, and no sound is
// replaced.
#include "../common/StagedFolder.h"
#include "../common/ToolOptions.h"
#include "SoundSource.h"
#include "SpeechRenderer.h"
#include "ToneSynth.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QFile>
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ToolOptions options;
    QString error;
    if (!options.Read(app.arguments(), {"--source", "--out", "--stamp"}, &error))
        return Fail(error);
    const QString sourcePath = options.Value("--source");
    const QString out = options.Value("--out");
    const QString stamp = options.Value("--stamp");
    if (sourcePath.isEmpty() || out.isEmpty())
        return Fail("usage: mksounds --source <sounds.txt> --out <program folder> [--stamp <file>]");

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
    if (!StagedFolder::Install(out, files, false, &error))
        return Fail(error);
    if (!stamp.isEmpty()) {
        QFile file(stamp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fail("cannot write " + stamp);
        file.write(QByteArray::number(files.size()) + " sounds\n");
    }
    return 0;
}
