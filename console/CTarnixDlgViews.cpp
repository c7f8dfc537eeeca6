// The views of the main window's right-hand area and the operator status shown.
#include "console/CTarnixDlg.h"

#include "blf/cBLFContainer.h"
#include "blf/cBLFTab.h"
#include "console/TimerIds.h"
#include "contacts/CWebBrows.h"
#include "contacts/cContact.h"
#include "foundation/ConfigTables.h"
#include "history/cLastCall.h"
#include "presence/OperatorStatus.h"

namespace {
QWidget* viewWindow(int view)
{
    switch (view) {
    case VIEW_BLF: return blfContainer;
    case VIEW_CONTACT: return contactTab;
    case VIEW_RECENT: return recentTab;
    case VIEW_BROWSER: return browserTab;
    default: return nullptr;
    }
}
} // namespace

bool AnyTabEnabled()
{
    return tabBlfEnabled || tabContactEnabled || tabRecentEnabled || tabBrowserEnabled;
}

void CTarnixDlg::ShowView(int view)
{
    currentView = view;
    for (int v = VIEW_BLF; v <= VIEW_BROWSER; ++v)
        if (QWidget* w = viewWindow(v))
            w->setVisible(v == view && !IsCompact());
    if (blfTab)
        blfTab->setVisible(view == VIEW_BLF && !IsCompact());
    const bool compact = IsCompact() || view == VIEW_PHONE;
    windowWidth = compact ? compactWindowWidth : fullWindowWidth;
    windowHeight = compact ? compactWindowHeight : fullWindowHeight;
    LayoutCurrentView();
}

void CTarnixDlg::LayoutCurrentView()
{
    QWidget* w = viewWindow(currentView);
    if (!w || !w->isVisible())
        return;
    const int left = compactWindowWidth;
    const int stripHeight = currentView == VIEW_BLF ? blfTabStripHeight : 0;
    w->setGeometry(left, 0, std::max(0, width() - left), std::max(0, height() - stripHeight));
    if (currentView == VIEW_BLF && blfTab)
        blfTab->setGeometry(left, height() - stripHeight, std::max(0, width() - left), stripHeight);
}

void CTarnixDlg::SetOperatorStatus(int status)
{
    if (status == 1 || status == 3 || status == 4)
        SetTimer(IDT_FWD_BLINK, 250);
    else if (status == 0)
        KillTimer(IDT_FWD_BLINK);
    WriteOperatorStatus(status);
}

void CTarnixDlg::WriteOperatorStatus(int /*status*/) { SendAcdStatus(); }

void SetForwardIndicatorPicture(int picture)
{
    if (mainDialog)
        if (QWidget* indicator = mainDialog->GetDlgItem(IDC_FORWARD_INDICATOR)) {
            indicator->setProperty("picture", picture);
            indicator->update();
        }
}
