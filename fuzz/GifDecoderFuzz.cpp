// Fuzz target of the GIF decoder behind the animated picture (GifDecoder):
// the block walk, the frame bounds and the decoding of each frame must never
// read past the data, crash or allocate beyond the decoder's limits.
//
// Seeds: fuzz/corpus/GifDecoder/*.b64, one GIF per file in base64 text, which
// scripts/fuzz decodes before the run. `scripts/fuzz 60` builds and runs it with
// the other targets; a standalone build and a one-minute run, from the
// repository root:
//   mkdir -p /tmp/gif-fuzz/seeds && for f in fuzz/corpus/GifDecoder/*.b64; do
//     base64 -d "$f" > /tmp/gif-fuzz/seeds/$(basename "$f" .b64).gif; done
//   clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I. \
//     $(pkg-config --cflags Qt6Gui) fuzz/GifDecoderFuzz.cpp controls/GifDecoder.cpp \
//     $(pkg-config --libs Qt6Gui) -o /tmp/gif-fuzz/GifDecoderFuzz
//   /tmp/gif-fuzz/GifDecoderFuzz -max_total_time=60 -rss_limit_mb=2048 /tmp/gif-fuzz/corpus /tmp/gif-fuzz/seeds
#include "controls/GifDecoder.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The GIF reader is an image plug-in: an application object lets Qt find it.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    GifDecoder decoder;
    if (decoder.Decode(bytes)) {
        // Whatever is kept stays inside the limits.
        const QSize screen = decoder.ScreenSize();
        if (screen.width() > GifDecoder::MaxScreenSide || screen.height() > GifDecoder::MaxScreenSide)
            __builtin_trap();
        qint64 bytesKept = 0;
        for (const GifDecoder::Frame& f : decoder.Frames()) {
            if (!QRect(QPoint(0, 0), screen).contains(QRect(f.offset, f.size)) || f.picture.size() != f.size)
                __builtin_trap();
            bytesKept += f.picture.sizeInBytes();
        }
        if (bytesKept > GifDecoder::MaxDecodedBytes)
            __builtin_trap();
        if (!decoder.IsAnimation() && decoder.Single().size() != screen)
            __builtin_trap();
    }
    return 0;
}
