// The views of the main window's right-hand area and the operator status shown.
#include "console/CTarnixDlg.h"

#include "blf/cBLFContainer.h"
#include "blf/cBLFTab.h"
#include "console/RecentRefreshBatch.h"
#include "contacts/CWebBrows.h"
#include "contacts/cContact.h"
#include "controls/CGdipLine.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TranslatedTexts.h"
#include "foundation/SIPAccount.h"
#include "history/cLastCall.h"
#include "platform/WindowMessages.h"
#include "presence/OperatorStatusStore.h"
#include "sipengine/CallLogBatch.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"

#include <QLineEdit>

#include <mutex>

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

namespace {

// The tooltip term and the status text of a status.
QString StatusTooltip(int status)
{
    switch (status) {
    case 1: return TranslatedTexts.t_dnd_busy;
    case 3: return TranslatedTexts.t_dnd_redirect_calls;
    case 4: return TranslatedTexts.t_dnd_message_box;
    default: return TranslatedTexts.t_dnd_ready;
    }
}

QString StatusText(int status)
{
    switch (status) {
    case 1: return QStringLiteral("non disponibile");
    case 3: return QStringLiteral("inoltro attivato");
    case 4: return QStringLiteral("segreteria attivata");
    default:
        return AppSettings.ShowRemoteQueue != 0 ? QStringLiteral("%1 disponibile").arg(int(remoteQueueCount))
                                                : QStringLiteral("disponibile");
    }
}

// "sip:number@host" through an account: its domain, else its registrar
// (with the port when that is not 5060); at most 254 characters.
QString TargetThroughAccount(const QString& number, int account)
{
    if (!isAccountIndex(account))
        account = isAccountIndex(selectedAccount) ? selectedAccount : 0;
    const SIPAccount& a = sipAccounts[account];
    QString uri;
    if (!a.Domain.isEmpty())
        uri = QStringLiteral("sip:%1@%2").arg(number, a.Domain);
    else if (a.ServerSipPort != 5060)
        uri = QStringLiteral("sip:%1@%2:%3").arg(number, a.RegServer).arg(a.ServerSipPort);
    else
        uri = QStringLiteral("sip:%1@%2").arg(number, a.RegServer);
    return uri.left(254);
}

} // namespace

void CTarnixDlg::SetOperatorStatus(int status)
{
    auto* indicator = qobject_cast<CGdipLine*>(GetDlgItem(IDC_FORWARD_INDICATOR));
    // 1. The forward control's tooltip.
    if (indicator)
        indicator->setToolTip(StatusTooltip(status));
    // 2. Blinking while the operator is not available.
    if (status == 1 || status == 3 || status == 4) {
        // The first blink step chooses the picture.
        SetTimer(IDT_FWD_BLINK, 250);
    } else {
        // Available: the blinking stops on the plain forward picture.
        KillTimer(IDT_FWD_BLINK);
        m_forwardPicture = 0;
        if (indicator) {
            indicator->SetState(0);
            indicator->update();
        }
    }
    // 3-4. The status text of the contacts tab; a screen reader reads it
    // when the focus passes its label and the field.
    if (contactTab) {
        QWidget* label = contactTab->GetDlgItem(cContact::IDC_STATUS_LABEL);
        if (auto* field = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_STATUS_TEXT))) {
            field->setText(StatusText(status));
            if (AppSettings.BlindOperator != 0) {
                if (label)
                    label->setFocus();
                field->setFocus();
            }
        }
    }
    // 5. SIP call forwarding.
    if (AppSettings.ForwardEnabled)
        sipEngine.setCallForward(status == 3);
    // 6. Calls ringing now: moved to the do-not-disturb number, or hung up.
    if (operatorStatus != 0) {
        const QString moveTo = AppSettings.AutoTransferRingingCallOnDNDNumber;
        // The rows of the calls hung up here are closed in one transaction,
        // committed before the Recent tab reads them once at the end.
        const RecentRefreshBatch reload;
        const CallLogBatch rows;
        for (int line = 0; line < SIPEngine::lineCount(); ++line) {
            if (sipLines[line].state != LINE_ALERT_IN)
                continue;
            if (moveTo.isEmpty()) {
                sipHangup(line);
                continue;
            }
            sipEngine.holdAllCalls();
            sipEngine.answerCall(line);
            {
                std::lock_guard<std::mutex> guard(lineTableLock);
                SIPLine& l = sipLines[line];
                l.transferTarget = TargetThroughAccount(moveTo, l.account);
                l.transferMode = TRANSFER_PARKED;
                l.state = LINE_QUEUE;
            }
            SetTimer(IDT_QUEUE_CALL(line), 1000);
        }
    }
    // 7. The store (the forward number in the forward status).
    WriteOperatorStatus(operatorStatus);
}

void CTarnixDlg::WriteOperatorStatus(int status)
{
    SendAcdStatus();
    // The forward status stores the forward number as it was typed.
    const QString value = status == 3 ? AppSettings.ForwardNumber : QString::number(status);
    operatorStatusStore.write(AppSettings.OperatorID, value);
}

void SetForwardIndicatorPicture(int picture)
{
    if (mainDialog)
        if (auto* indicator = qobject_cast<CGdipLine*>(mainDialog->GetDlgItem(IDC_FORWARD_INDICATOR))) {
            indicator->SetState(picture);
            indicator->update();
        }
}
