// The Activation page of the answering-machine configuration: when the
// answering machine starts (AM_Activation) and after how many seconds without
// an answer (AM_NoAnswerDelay).
#pragma once

#include "platform/CDialog.h"

class CGdipButton;
class QComboBox;

class CConfigAM_Activation : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 282;
    enum ControlId { IDC_DISABLED = 3262, IDC_BUSY = 3263, IDC_NO_ANSWER = 3264, IDC_ALWAYS = 3265,
                     IDC_DESCRIPTION = 3293, IDC_DELAY = 3292 };

    explicit CConfigAM_Activation(QWidget* parent = nullptr);

    void OnButton(int id);
    // Shows the in-memory values on the buttons and the delay list.
    void Redraw();
    // Puts the chosen delay into the in-memory settings and stores the page's
    // keys; false when Config.sqlite cannot be opened or written.
    bool Save();
    CGdipButton* Button(int id) const;
    QComboBox* DelayList() const { return m_delay; }

protected:
    BOOL OnInitDialog() override;

private:
    QComboBox* m_delay = nullptr;
};
