// The views of the main window's right-hand area and the operator status shown.
#include "console/CTarnixDlg.h"

#include "blf/cBLFContainer.h"
#include "blf/cBLFTab.h"
#include "contacts/CWebBrows.h"
#include "contacts/cContact.h"
#include "controls/CGdipLine.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "history/cLastCall.h"
#include "platform/WindowMessages.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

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
    LayoutCurrentView();
    for (int v = VIEW_BLF; v <= VIEW_BROWSER; ++v)
        if (QWidget* w = viewWindow(v))
            w->setVisible(v == view && !IsCompact());
    if (blfTab)
        blfTab->setVisible(view == VIEW_BLF && !IsCompact());
    if (view == VIEW_CONTACT && contactTab && !IsCompact())
        contactTab->SendMessage(WM_CONTACT_FOCUS);
    if (IsCompact()) {
        windowWidth = compactWindowWidth - 10;
        windowHeight = compactWindowHeight;
    } else {
        windowWidth = fullWindowWidth;
        windowHeight = fullWindowHeight;
        if (AppSettings.ScreenMode != 0) {
            windowWidth = std::max(windowWidth, AppSettings.ScreenWidth);
            windowHeight = std::max(windowHeight, AppSettings.ScreenHeight);
        }
    }
    LayoutCurrentView();
}

void CTarnixDlg::LayoutCurrentView()
{
    QWidget* w = viewWindow(currentView);
    if (!w)
        return;
    constexpr int kMargin = 4;
    const int width = std::max(0, this->width() - viewAreaLeft - kMargin);
    if (currentView == VIEW_BLF) {
        w->setGeometry(viewAreaLeft, viewAreaTop, width,
                       std::max(0, height() - viewAreaTop - blfTabStripHeight - kMargin));
        if (blfTab)
            blfTab->setGeometry(viewAreaLeft, height() - blfTabStripHeight - kMargin, width, blfTabStripHeight);
    } else {
        w->setGeometry(viewAreaLeft, viewAreaTop, width, std::max(0, height() - viewAreaTop - kMargin));
    }
    w->update();
}

void CTarnixDlg::SetOperatorStatus(int status)
{
    if (status == 1 || status == 3 || status == 4) {
        // The first blink step chooses the picture.
        SetTimer(IDT_FWD_BLINK, 250);
    } else {
        // Available: the blinking stops on the plain forward picture.
        KillTimer(IDT_FWD_BLINK);
        m_forwardPicture = 0;
        if (auto* indicator = qobject_cast<CGdipLine*>(GetDlgItem(IDC_FORWARD_INDICATOR))) {
            indicator->SetState(0);
            indicator->update();
        }
    }
    if (AppSettings.ForwardEnabled)
        sipEngine.setCallForward(status == 3);
    WriteOperatorStatus(status);
}

void CTarnixDlg::WriteOperatorStatus(int /*status*/) { SendAcdStatus(); }

void SetForwardIndicatorPicture(int picture)
{
    if (mainDialog)
        if (auto* indicator = qobject_cast<CGdipLine*>(mainDialog->GetDlgItem(IDC_FORWARD_INDICATOR))) {
            indicator->SetState(picture);
            indicator->update();
        }
}
