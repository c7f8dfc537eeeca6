/*
 * Holds the answering machine's recording limit and the shared message player, which is built on
 * demand.
 */
#include "sipengine/DoNotDisturb.h"

#include "foundation/AppSettings.h"
#include "sipengine/CWave.h"

#include <QCoreApplication>

QString& ForwardNumber = AppSettings.ForwardNumber;
int amRecordLimit = 1;
QString messageName;

bool RecordLimitReached(std::int64_t callTime, std::int64_t now)
{
    if (amRecordLimit == 0)
        return false;
    if (amRecordLimit < 0)
        return true;
    // With a limit of 2 and callTime 1000, this turns true at 1120.
    return now >= callTime + 60 * static_cast<std::int64_t>(amRecordLimit);
}

namespace {
CWave* wave = nullptr;
} // namespace

CWave& MessageWave()
{
    if (!wave) {
        wave = new CWave;
        // Goes with the application object, which stops what still plays or records.
        qAddPostRoutine([] {
            delete wave;
            // Cleared so that a later MessageWave() builds a new object instead of returning the
            // deleted one.
            wave = nullptr;
        });
    }
    return *wave;
}
