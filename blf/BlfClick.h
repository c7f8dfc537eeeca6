// A click on a lamp: the decision table (dial, pick up, barge in, arm or
// disarm the dialling prefix, the forced-status refusal) as a pure function,
// and the action that carries the decision out through the SIP engine.
#pragma once

#include <QString>

#include <functional>

enum class BlfClickKind {
    None,
    ForcedRefused, // the lamp carries a forced status that refuses clicks
    Dial,
    ArmPrefix,
    DisarmPrefix,
    Pickup,
    BargeIn,
};

struct BlfClickInput {
    int showPhone = 1;              // ShowPhone
    int manualOverride = 0;         // BLFStateManualOverride
    int forcedStatus = 0;
    int presenceState = 0;
    int dialMode = 0;
    bool pickupEnabled = false;
    bool spyEnabled = false;
    bool dialEver = false;
    int allowPickUp = 1;            // BLFAllowPickUp
    int allowBargeIn = 0;           // BLFAllowBargeIn
};

BlfClickKind BlfDecideClick(const BlfClickInput& in);

// The number a dial uses: prefix + extension. Empty when together they exceed
// the 255 characters of the dial number (the dial is refused, not cut into
// another number).
QString BlfDialNumber(const QString& prefix, const QString& ext);

// The armed prefix: the extension of the prefix button and its runtime index.
extern QString pendingBlfPrefix;
extern int pendingBlfIndex;

// The question asked before a barge-in into the call at number; true to go on.
// Tests replace it; an empty function restores the engine's question.
using BlfConfirmHook = std::function<bool(const QString& number)>;
void SetBlfConfirmHook(BlfConfirmHook hook);

// Carries out a click on runtime entry i (reads the entry under presenceLock,
// then calls the engine without the lock). Returns what it decided.
BlfClickKind BlfClickAction(int index);
