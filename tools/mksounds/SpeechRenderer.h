// Spoken sounds: the text is read by the speech synthesiser (espeak-ng) and
// converted by sox to the console's format (8000 Hz, mono, 16-bit PCM).
#pragma once

#include "SoundSource.h"

#include <QByteArray>
#include <QString>

namespace SpeechRenderer {

bool Render(const SoundSpec& spec, QByteArray* wav, QString* error);

}  // namespace SpeechRenderer
