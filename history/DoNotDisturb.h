// What the do-not-disturb dialog decides for the rest of the console.
#pragma once

#include <QString>

// The forward number: the Settings key ForwardNumber, kept in AppSettings.
extern QString& ForwardNumber;
// Minutes an answering-machine message may last: -1 nothing is recorded,
// 1, 2, 5, 10, 20, 30 minutes, 0 no limit.
extern int amRecordLimit;
