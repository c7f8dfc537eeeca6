// The answering machine: the greeting, the beep and the recording of the
// caller's message on the call the machine answered; and the recording of
// every answered call. The greeting, the beep and the recordings go through
// the SIP SDK; the WAV files are read only for their length.
#pragma once

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

class CWave;

// The greeting to the caller of a call the machine has just answered; arms
// IDT_AM_GREETING for the greeting's length. The session and account name
// the machine's own call for the steps that follow.
void playGreeting(int session, int account);
// After the greeting (IDT_AM_GREETING): the beep to the machine's call; arms
// IDT_AM_BEEP for the beep's length.
void playMessageBeep();
// After the beep (IDT_AM_BEEP): records the caller's message into
// "message/incoming/" and watches its length (IDT_AM_POLL). When nothing is
// to be recorded (amRecordLimit -1) or the recording is refused, the call is
// ended.
void startMessageRecording();
// Every 60 s while the machine records (IDT_AM_POLL, re-armed by the
// window's dispatch while this says true): ends each call whose message has
// run amRecordLimit minutes (0: until the caller hangs up); true while a
// message is still being recorded.
bool checkMessageRecordings();
constexpr int kMessagePollMs = 60000;
// Records an answered call (both directions) into "recorder/"; not a call
// the machine answered, whose recording is the caller's message.
void startCallRecording(int line);

// A caller's name or number as part of a file name: letters, digits, space
// and "+-_()" stay, anything else becomes "_"; at most maxBytes bytes of
// UTF-8, cut between characters.
QString fileNamePart(const QString& text, int maxBytes);
// Base names of the recordings (local time of the start in the zone):
// message "name-number-DDMMYYYY-hhmmss", call "name-number-<session>DDMMYYYY-hhmmss".
QString messageBaseName(const QString& name, const QString& number, qint64 utcMs, const QTimeZone& zone);
QString callRecordingBaseName(const QString& name, const QString& number, int session, qint64 utcMs,
                              const QTimeZone& zone);
// How long a timer waits for a loaded sound: its whole seconds plus one, in
// milliseconds; a second when no sound could be loaded.
int soundTimerPeriodMs(const CWave& wave);
constexpr int kNoSoundPeriodMs = 1000;
