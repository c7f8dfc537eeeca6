// The "Application Restart" prompt run by the configuration dialog's OK. Its
// OK first checks every page (a mistake on one page saves nothing on any
// page), then makes every page save, in page order, under a progress box;
// only when every page has stored its settings does it record that the
// program must restart (restartRequested) and end with IDOK. When a page
// could not save, the operator is told which, nothing is claimed, and the
// prompt ends with IDCANCEL so that the dialog stays open. A prompt ended
// while it waits (the end of the program) saves nothing and asks for no
// restart.
#pragma once

#include "platform/CDialog.h"

class CGdipButton;
class QEventLoop;

// Set (never cleared) once the configuration was saved; the main window
// restarts the program after the configuration dialog has closed.
extern bool restartRequested;

class CConfigRestart : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 257;
    enum ControlId { IDC_LABEL = 3246, IDC_PICTURE = 3218 };

    explicit CConfigRestart(QWidget* parent = nullptr);

    void OnBnClickedOk();
    // Milliseconds the progress box is given to paint before the pages save
    // (its own display delay when negative).
    static int progressDelayMs;
    // The positions the progress box was given during the last save (tests).
    static QList<int> lastProgress;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnBnClickedOk(); }
    void done(int result) override;

private:
    // Pumps messages while the progress box paints; returns early when the
    // prompt ends meanwhile.
    void WaitForProgressBox(int milliseconds);

    QEventLoop* m_wait = nullptr;
    bool m_ended = false;
    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
};
