// The value mappings between the SDK's numbers and the media engine's terms.
#pragma once

namespace SdkMappings {

// An audio codec as the media engine names it.
struct AudioCodec {
    const char* mime;
    int clockRate;
    int channels;
};

// The codec of an audio payload number; false for a number the SDK does not know.
// Payload 101 (telephone events) is no codec and gives false.
bool audioCodecForPayload(int payload, AudioCodec& codec);
constexpr int TelephoneEventPayload = 101;

// DTMF keys: 0-9, 10 '*', 11 '#', 12-15 'A'-'D'. 0 character / -1 when unknown.
char dtmfCodeToChar(int code);
int dtmfCharToCode(char key);

// Volume 0..255 (255 = unchanged level) as a gain in decibels; 0 is silence.
float volumeToGainDb(int volume);

} // namespace SdkMappings
