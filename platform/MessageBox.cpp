/*
 * Shows a modal message box, or lets an installed hook answer in its place. A call tries the hook
 * first, then answers IDCANCEL if termination was requested, and only then builds a QMessageBox
 * from the style bits, runs it and maps its button to an ID code.
 */
#include "platform/MessageBox.h"

#include "platform/CWnd.h"
#include "platform/ModalLoops.h"
#include "platform/TerminationRequest.h"

#include <QMessageBox>
#include <QWidget>

#include <mutex>

namespace {
std::mutex g_hookLock;
MessageBoxHook g_hook;
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hook = std::move(hook);
}

int MessageBox(HWND owner, const QString& text, const QString& caption, UINT type)
{
    {
        // The lock is held while the hook runs, so a hook must not call MessageBox or
        // SetMessageBoxHook: the mutex is not recursive.
        std::lock_guard<std::mutex> g(g_hookLock);
        if (g_hook)
            return g_hook(text, caption, type);
    }
    // Once the program is asked to end, no box waits for an answer.
    if (TerminationRequested())
        return IDCANCEL;
    CWnd* ownerWnd = WindowFromHandle(owner);
    QMessageBox box(ownerWnd ? ownerWnd->GetWidget() : nullptr);
    box.setWindowTitle(caption);
    box.setText(text);
    // The style packs two choices: 0x24 splits into 0x20 for the icon here and 0x04 for the
    // buttons below.
    switch (type & 0xF0u) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0x0Fu) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Lets EndModalLoopsAbove() and EndAllModalLoops() end this box; done() makes exec() return
    // Cancel, even when the box has no such button.
    ModalLoopScope running(&box, {}, [&box] { box.done(QMessageBox::Cancel); });
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return (type & 0x0Fu) == MB_OK ? IDOK : IDCANCEL;
    }
}
