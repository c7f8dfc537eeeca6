// The choices of the answering-machine configuration pages: how the buttons
// of the Activation page change AM_Activation, and the values offered for the
// no-answer delay and the longest recording.
#pragma once

#include <QList>

namespace AmChoices {

// AM_Activation: 0 never, 1 on busy, 2 on no answer, 3 both, 4 always.
enum ActivationButton { Disabled, Busy, NoAnswer, Always };
int ActivationAfter(int value, ActivationButton button);

// Seconds: 1..20, 25..60 in fives, 70..120 in tens.
const QList<int>& NoAnswerDelays();
// Seconds: 10..60 in fives, 70..300 in tens.
const QList<int>& RecordTimes();

} // namespace AmChoices
