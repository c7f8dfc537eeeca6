/*
 * Puts the globals and AppSettings fields used by the do-not-disturb tests back to fixed values,
 * because they outlive a single test.
 */
#include "DndTestSupport.h"

#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/OperatorStatus.h"
#include "sipengine/DoNotDisturb.h"

void ResetDndState()
{
    operatorStatus = 0;
    // Not 0, which would let a recording run without limit.
    amRecordLimit = 1;
    messageName.clear();
    AppSettings.DND_Status = 0;
    AppSettings.PlayMessage.clear();
    AppSettings.ForwardNumber.clear();
    AppSettings.AM_Activation = 0;
    AppSettings.AM_PlayWelcome = 0;
    AppSettings.AM_Behaviour = 0;
    AppSettings.AM_MaxRecordTime = 0;
    AppSettings.AM_NoAnswerDelay = 10;
    AppSettings.AM_ForwardNumber.clear();
    AppSettings.AM_Mode = 0;
    AppSettings.DoLoginAtOperatorAvailable = false;
    blfRuntimeCount = 0;
}
