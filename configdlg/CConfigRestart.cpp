/*
 * Confirms a save of the whole configuration and carries it out page by page. OnBnClickedOk first
 * checks all pages, then shows a progress box for a moment, sends each page the save command and
 * gathers the names of those that failed. restartRequested is set only when no page failed and
 * nothing ended the prompt on the way. Because the wait runs an event loop, the prompt can be
 * ended in the middle of the method; done records that in m_ended, which is tested before each
 * further step.
 */
#include "configdlg/CConfigRestart.h"

#include "configdlg/CConfigPage.h"
#include "configdlg/CconfigDlg.h"
#include "controls/CGdipButton.h"
#include "controls/MessageProgressBar.h"
#include "controls/ThemedBoxParts.h"
#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"
#include "platform/TerminationRequest.h"
#include "platform/WindowMessages.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

bool restartRequested = false;
// A negative value means the progress box's own showDelay is used; 0 or more replaces it.
int CConfigRestart::progressDelayMs = -1;
QList<int> CConfigRestart::lastProgress;

CConfigRestart::CConfigRestart(QWidget* parent) : CDialog(IDD, parent) {}

BOOL CConfigRestart::OnInitDialog()
{
    setWindowTitle(TranslatedTexts.t_restart);
    ThemedBoxParts::ApplySkinColours(this);
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    const QRect small = ThemedBoxParts::SetUpOkCancel(this, m_ok, TranslatedTexts.t_ok, m_cancel, TranslatedTexts.t_cancel);

    CDialog::OnInitDialog();
    auto* picture = new QLabel(this);
    ::SetDlgCtrlID(picture, IDC_PICTURE);
    ThemedBoxParts::ShowThemePicture(picture, QStringLiteral("images/ConfigRestart.png"), QSize(32, 32));
    auto* label = new QLabel(TranslatedTexts.t_restart_text, this);
    ::SetDlgCtrlID(label, IDC_LABEL);
    label->setFont(QFont(QStringLiteral("Verdana"), 8));

    // The 60 extra pixels put the buttons at y = 53 whatever their height, clear of the picture,
    // which ends at 39.
    const int W = 500, H = small.height() + 60;
    setFixedSize(W, H);
    m_ok->setGeometry((W - 2 * small.width()) / 2, H - 7 - small.height(), small.width(), small.height());
    m_cancel->setGeometry(m_ok->x() + small.width(), m_ok->y(), small.width(), small.height());
    picture->setGeometry(7, 7, 32, 32);
    label->setGeometry(46, 12, 440, 14);
    return FALSE;
}

void CConfigRestart::OnBnClickedOk()
{
    // done sets this flag at every end, so a prompt object that is run again would otherwise count
    // as stopped from the start.
    m_ended = false;
    // Every page is checked before any page saves: a mistake on one page
    // leaves every database and the running tables as they were.
    for (int slot = 0; slot < ConfigPageSlots; ++slot) {
        auto* page = qobject_cast<CConfigPage*>(configPages[slot]);
        const QString problem = page ? page->CheckSettings() : QString();
        if (problem.isEmpty())
            continue;
        AppLog(QStringLiteral("CConfigRestart"), ConfigPageName(slot) + QStringLiteral(": ") + problem);
        MessageBox(GetSafeHwnd(), problem, ConfigPageName(slot), MB_OK | MB_ICONERROR);
        // The dialog shows the page with the mistake.
        if (CWnd* wnd = WindowFromHandle(configDialogHandle))
            if (auto* dialog = qobject_cast<CconfigDlg*>(wnd->GetWidget()); dialog && configPages[slot]) {
                // Set before the call, since ShowSelectedTab is given no slot of its own.
                selectedConfigTab = slot;
                dialog->ShowSelectedTab();
            }
        EndDialog(IDCANCEL);
        return;
    }

    auto* progress = new MessageProgressBar(TranslatedTexts.t_save_config, TranslatedTexts.t_wait, nullptr);
    progress->Create();
    ::SendMessage(progress->GetSafeHwnd(), WM_PROGRESS_RANGE, 0, 0);
    progress->show();
    // The wait below handles events, so without this a second click on OK could start another save
    // inside this one.
    setEnabled(false);
    WaitForProgressBox(progressDelayMs >= 0 ? progressDelayMs : progress->showDelay);
    // Ended while it waited (the program is ending, or a window below it
    // closed): nothing is saved and no restart is asked for.
    auto stopped = [this] { return m_ended || TerminationRequested(); };

    // Only filled slots count, in step with position below: with slots 0, 2 and 5 filled the range
    // is 3 and the positions are 1, 2 and 3.
    int pages = 0;
    for (CDialog* page : configPages)
        if (page)
            ++pages;
    if (!stopped())
        ::SendMessage(progress->GetSafeHwnd(), WM_PROGRESS_RANGE, 0, pages);
    lastProgress.clear();
    QStringList failed;
    int position = 0;
    // The test comes before each page, so an end requested while one page saves keeps the
    // following ones from starting.
    for (int slot = 0; slot < ConfigPageSlots && !stopped(); ++slot) {
        // A guarded pointer, because handling the save command may destroy the page. It then turns
        // null, the cast below gives null, and the page is not asked for a result.
        const QPointer<CDialog> page = configPages[slot];
        if (!page)
            continue;
        ++position;
        lastProgress << position;
        ::SendMessage(progress->GetSafeHwnd(), WM_PROGRESS_POS, position, 0);
        // SendMessage returns only after the page has handled the command, so LastSaveSucceeded
        // then speaks of this save.
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        auto* configPage = qobject_cast<CConfigPage*>(page.data());
        if (configPage && !configPage->LastSaveSucceeded())
            failed << ConfigPageName(slot);
    }
    progress->hide();
    progress->deleteLater();
    setEnabled(true);

    if (stopped()) {
        AppLog(QStringLiteral("CConfigRestart"), QStringLiteral("Ended before the configuration was saved"));
        EndDialog(IDCANCEL);
        return;
    }
    // A failing page does not stop the loop, so other pages may already be stored here. One
    // failure is enough to withhold the restart.
    if (!failed.isEmpty()) {
        AppLog(QStringLiteral("CConfigRestart"), QStringLiteral("Not saved: ") + failed.join(QStringLiteral(", ")));
        MessageBox(GetSafeHwnd(),
                   QStringLiteral("The configuration could not be saved (%1). Nothing was restarted.")
                       .arg(failed.join(QStringLiteral(", "))),
                   TranslatedTexts.t_save_config, MB_OK | MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    restartRequested = true;
    EndDialog(IDOK);
}

void CConfigRestart::WaitForProgressBox(int milliseconds)
{
    // If the prompt ended before the loop exists, done finds no m_wait to quit, and the full delay
    // would still run.
    if (m_ended)
        return;
    QEventLoop wait;
    m_wait = &wait;
    // Even 0 milliseconds takes a pass through the event loop, which gives pending events their
    // turn.
    QTimer::singleShot(std::max(0, milliseconds), Qt::PreciseTimer, &wait, &QEventLoop::quit);
    wait.exec();
    // The loop is a local object; a pointer left behind would let a later done call quit on a
    // destroyed one.
    m_wait = nullptr;
}

void CConfigRestart::done(int result)
{
    // Set before the loop is told to quit, so the code after the wait already sees the prompt as
    // ended.
    m_ended = true;
    // The wait ends with the prompt.
    if (m_wait)
        m_wait->quit();
    CDialog::done(result);
}
