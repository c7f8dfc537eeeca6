#include "console/RecentRefreshBatch.h"

#include "console/CTarnixDlg.h"
#include "history/cLastCall.h"

#include <QAbstractEventDispatcher>

namespace {

int openBatches = 0;
bool reloadAsked = false;

void reloadRecentTab()
{
    reloadAsked = false;
    if (recentTab)
        recentTab->RefreshList();
}

// A loop that starts inside a batch (a box the handling shows) reloads what
// was asked before it waits for the operator.
void reloadBeforeWaiting()
{
    static bool watching = false;
    if (watching)
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] {
            if (openBatches > 0 && reloadAsked)
                reloadRecentTab();
        });
        watching = true;
    }
}

} // namespace

RecentRefreshBatch::RecentRefreshBatch()
{
    reloadBeforeWaiting();
    ++openBatches;
}

RecentRefreshBatch::~RecentRefreshBatch()
{
    if (--openBatches == 0 && reloadAsked)
        reloadRecentTab();
}

void RecentRefreshBatch::Request()
{
    if (openBatches > 0)
        reloadAsked = true;
    else
        reloadRecentTab();
}
