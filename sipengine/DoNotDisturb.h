// What the do-not-disturb dialog decides for the rest of the console.
#pragma once

#include <QString>

#include <cstdint>

class CWave;

// The forward number: the Settings key ForwardNumber, kept in AppSettings.
extern QString& ForwardNumber;
// Minutes an answering-machine message may last: -1 nothing is recorded,
// 1, 2, 5, 10, 20, 30 minutes, 0 no limit.
extern int amRecordLimit;

// True once a call the answering machine took at callTime has run out of
// recording time at now (seconds): never with no limit (0), at once when
// nothing is recorded (-1).
bool RecordLimitReached(std::int64_t callTime, std::int64_t now);

// The one player and recorder of the greetings and messages, made at first
// use and released when the application object goes.
CWave& MessageWave();

// The name given in the last "Message Name" box (at most 254 characters).
extern QString messageName;
