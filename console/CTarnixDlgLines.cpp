// The lines panel of the main window as far as the start-up and the timers
// use it: creating, laying out, freeing and redrawing the lines.
#include "console/CTarnixDlg.h"

#include "console/MainWindowServices.h"
#include "console/TimerIds.h"
#include "foundation/AppSettings.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

namespace {
constexpr int kLineButtonIdBase = 4000;
constexpr int kTransferButtonIdBase = 4100;
constexpr int kAccountButtonIdBase = 1350;
} // namespace

void CTarnixDlg::OnLineClick(int line)
{
    if (line < 0 || line >= SIPEngine::lineCount() || m_clickGuard)
        return;
    SIPLine& l = sipLines[line];
    if (l.machineAnswered != 0) {
        NotAvailableYet(QStringLiteral("ShowNotesForLine"));
        return;
    }
    m_clickGuard = true;
    SetTimer(IDT_CLICK_GUARD, 500);
    currentLine = line;
    switch (l.state) {
    case LINE_ALERT_IN:
        sipEngine.holdAllCalls();
        sipEngine.answerCall(line);
        break;
    case LINE_HOLD:
    case LINE_QUEUE:
        sipEngine.holdAllCalls();
        sipEngine.unholdCall(line);
        break;
    case LINE_CONNECT:
        sipEngine.holdCall(line);
        break;
    case LINE_HUNGUP:
    case LINE_CLOSED:
    case LINE_FAILED:
        ResetLine(line);
        RefreshLineDisplay(line);
        break;
    case LINE_READY:
        NotAvailableYet(QStringLiteral("StartDialing"));
        break;
    case LINE_NOTES:
        NotAvailableYet(QStringLiteral("ShowNotes"));
        break;
    default:
        break;
    }
}

void CTarnixDlg::ExecuteKeyCommand(const QString& command)
{
    if (command != QLatin1String("Enter")) {
        NotAvailableYet(QStringLiteral("ExecuteKeyCommand"));
        return;
    }
    if (!AppSettings.KeyboardMode_DNA)
        return;
    const int lines = SIPEngine::lineCount();
    const auto first = [lines](auto pred) {
        for (int i = 0; i < lines; ++i)
            if (pred(sipLines[i]))
                return i;
        return -1;
    };
    if (first([](const SIPLine& l) { return l.transferMode == TRANSFER_CHOOSING; }) >= 0) {
        NotAvailableYet(QStringLiteral("transferKeyAction"));
        return;
    }
    if (const int taken = first([](const SIPLine& l) {
            return l.state == LINE_CONNECT && l.transferMode == TRANSFER_TAKEN_BACK;
        });
        taken >= 0) {
        OnLineClick(taken);
        return;
    }
    if (!dialNumber.isEmpty() && AppSettings.OnContactEnterCallTransfer) {
        if (const int talking =
                first([](const SIPLine& l) { return l.state == LINE_CONNECT || l.state == LINE_HOLD; });
            talking >= 0) {
            sipTransfer(talking, dialNumber);
            dialNumber.clear();
            return;
        }
    }
    int ringing = -1;
    for (int i = 0; i < lines; ++i)
        if (sipLines[i].state == LINE_ALERT_IN)
            ringing = i; // the last one in line order
    if (ringing >= 0) {
        OnLineClick(ringing);
        return;
    }
    NotAvailableYet(QStringLiteral("DialFromEdit"));
}

void CTarnixDlg::UpdateAccountButton(int account)
{
    if (QWidget* button = GetDlgItem(kAccountButtonIdBase + account))
        button->update();
}

void CTarnixDlg::PlotCreateControl() {}

void CTarnixDlg::LayoutPanel() {}

void CTarnixDlg::ResetLine(int line)
{
    if (line < 0 || line >= MAX_LINES)
        return;
    sipLines[line].reset();
    // A free line can take calls only while an account is registered.
    sipEngine.updateLineAvailability();
    RefreshLineDisplay(line);
}

void CTarnixDlg::RefreshLineDisplay(int line) { RepaintLineButton(line); }

void CTarnixDlg::RepaintLineButton(int line)
{
    if (QWidget* button = GetDlgItem(kLineButtonIdBase + line))
        button->update();
}

void CTarnixDlg::RepaintTransferButton(int line)
{
    if (QWidget* button = GetDlgItem(kTransferButtonIdBase + line))
        button->update();
}

void CTarnixDlg::CancelDialing() {}
