// The lines panel of the main window as far as the start-up and the timers
// use it: creating, laying out, freeing and redrawing the lines.
#include "console/CTarnixDlg.h"

#include "foundation/AppSettings.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

namespace {
constexpr int kLineButtonIdBase = 4000;
constexpr int kTransferButtonIdBase = 4100;
} // namespace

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
