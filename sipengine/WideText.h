// Bounded copies into the engine's fixed-size text fields: a field of 255
// units holds at most 254 characters, and a cut never splits a surrogate pair.
#pragma once

#include <QByteArray>
#include <QString>

constexpr int WIDE_TEXT_MAX = 254;

inline QString boundedText(const QString& text, int maxUnits = WIDE_TEXT_MAX)
{
    if (maxUnits < 0)
        maxUnits = 0;
    if (text.size() <= maxUnits)
        return text;
    int cut = maxUnits;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// 8-bit fields (UTF-8): at most maxBytes bytes, never half a character.
inline QByteArray boundedBytes(const QByteArray& text, int maxBytes = WIDE_TEXT_MAX)
{
    if (maxBytes < 0)
        maxBytes = 0;
    if (text.size() <= maxBytes)
        return text;
    int cut = maxBytes;
    // Step back over continuation bytes so the last character stays whole.
    while (cut > 0 && (static_cast<unsigned char>(text.at(cut)) & 0xC0) == 0x80)
        --cut;
    return text.left(cut);
}
