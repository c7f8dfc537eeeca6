#include "history/AmChoices.h"

#include <array>

namespace AmChoices {

int ActivationAfter(int value, ActivationButton button)
{
    switch (button) {
    case Disabled: return 0;
    case Always: return 4;
    // Busy and No Answer add their condition to the other one; at "both"
    // they take their own condition away.
    case Busy: return value == 2 ? 3 : value == 3 ? 2 : 1;
    case NoAnswer: return value == 1 ? 3 : value == 3 ? 1 : 2;
    }
    return value;
}

namespace {
QList<int> Steps(std::initializer_list<std::array<int, 3>> ranges)
{
    QList<int> values;
    for (const auto& [from, to, step] : ranges)
        for (int v = from; v <= to; v += step)
            values << v;
    return values;
}
} // namespace

const QList<int>& NoAnswerDelays()
{
    static const QList<int> values = Steps({{1, 20, 1}, {25, 60, 5}, {70, 120, 10}});
    return values;
}

const QList<int>& RecordTimes()
{
    static const QList<int> values = Steps({{10, 60, 5}, {70, 300, 10}});
    return values;
}

} // namespace AmChoices
