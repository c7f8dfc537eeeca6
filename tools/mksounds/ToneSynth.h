// Synthesis of the console's tones and melodies at 8000 samples per second.
#pragma once

#include "SoundSource.h"

#include <QList>
#include <QString>

namespace ToneSynth {

constexpr int kSampleRate = 8000;

// "tone": one or two frequencies switched by an on/off cadence.
bool Tone(const SoundSpec& spec, QList<qint16>* samples, QString* error);

// "notes": a melody of single notes and chords in a bell or soft voice; with
// loop=1 the sound that rings past the end is folded back to the start, so
// the file repeats without a seam.
bool Notes(const SoundSpec& spec, QList<qint16>* samples, QString* error);

}  // namespace ToneSynth
