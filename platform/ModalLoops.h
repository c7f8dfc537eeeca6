// The modal loops running on the user-interface thread (dialogs run with
// DoModal, message boxes), innermost last. A window that closes - or the
// program when the system asks it to end - ends the loops running above it,
// so no box is left waiting for an operator who is gone.
#pragma once

#include <functional>

class QWidget;

// Registers a modal loop for as long as it runs. close asks the window to
// close its own way (a dialog's WM_CLOSE); end forces the loop to return
// (IDCANCEL). Either may be empty.
class ModalLoopScope {
public:
    ModalLoopScope(QWidget* window, std::function<void()> close, std::function<void()> end);
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

    struct Entry; // the registry's record of one running loop

private:
    Entry* m_entry;
};

// Ends every modal loop that started after the loop of outer (every loop when
// outer runs none), innermost first: each is asked to close, and a loop still
// running afterwards is ended. Each loop is ended once, also when this runs
// again from one of the closes.
void EndModalLoopsAbove(const QWidget* outer);
// Ends every running modal loop, innermost first.
void EndAllModalLoops();
// The number of modal loops running now.
int RunningModalLoops();
