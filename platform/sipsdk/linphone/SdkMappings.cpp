/*
 * Stateless lookups and arithmetic over constant data, where unknown input yields false, a null
 * character or -1.
 */
#include "platform/sipsdk/linphone/SdkMappings.h"

#include <cmath>
#include <cstring>

namespace {

struct PayloadCodec {
    int payload;
    SdkMappings::AudioCodec codec;
};

// The SDK's payload numbers and the codec each stands for.
constexpr PayloadCodec payloadCodecs[] = {
    {0, {"PCMU", 8000, 1}},      {3, {"GSM", 8000, 1}},         {8, {"PCMA", 8000, 1}},
    {9, {"G722", 8000, 1}},      {18, {"G729", 8000, 1}},       {97, {"iLBC", 8000, 1}},
    {98, {"AMR", 8000, 1}},      {99, {"AMR-WB", 16000, 1}},    {100, {"speex", 8000, 1}},
    {102, {"speex", 16000, 1}},  {103, {"iSAC", 16000, 1}},     {104, {"iSAC", 32000, 1}},
    {105, {"opus", 48000, 2}},   {121, {"G7221", 16000, 1}},
};

// A key's position is its code, so both DTMF functions depend on this order: '*' sits at 10, 'A'
// at 12.
constexpr char dtmfKeys[] = "0123456789*#ABCD";

} // namespace

// On false, codec keeps whatever the caller had in it.
bool SdkMappings::audioCodecForPayload(int payload, AudioCodec& codec)
{
    for (const auto& entry : payloadCodecs) {
        if (entry.payload == payload) {
            codec = entry.codec;
            return true;
        }
    }
    return false;
}

char SdkMappings::dtmfCodeToChar(int code)
{
    return code >= 0 && code < 16 ? dtmfKeys[code] : '\0';
}

int SdkMappings::dtmfCharToCode(char key)
{
    if (key >= 'a' && key <= 'd')
        key = static_cast<char>(key - 'a' + 'A');
    // strchr also matches the terminating null, so without this check key 0 would give code 16.
    const char* at = key ? std::strchr(dtmfKeys, key) : nullptr;
    return at ? static_cast<int>(at - dtmfKeys) : -1;
}

float SdkMappings::volumeToGainDb(int volume)
{
    // The logarithm of 0 is minus infinity, so silence gets a finite floor.
    if (volume <= 0)
        return -120.0f;
    if (volume >= 255)
        return 0.0f;
    // Volume counts as an amplitude ratio: 128 gives about -6 dB, 1 about -48 dB.
    return static_cast<float>(20.0 * std::log10(volume / 255.0));
}
