// The Behaviour page of the answering-machine configuration: the welcome
// message (AM_PlayWelcome), what is done with the call (AM_Behaviour), the
// longest recording (AM_MaxRecordTime) and the forward number
// (AM_ForwardNumber).
#pragma once

#include "platform/CDialog.h"

class CGdipButton;
class QComboBox;

class CConfigAM_Behaviour : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 285;
    enum ControlId { IDC_PLAY_WELCOME = 3332, IDC_HANGUP = 3320, IDC_HOLD = 3322, IDC_FORWARD = 3324,
                     IDC_RECORD = 3327, IDC_IVR = 3330, IDC_CONFIGURE_IVR = 3386, IDC_FORWARD_NUMBER = 3326,
                     IDC_RECORD_TIME = 3329 };

    explicit CConfigAM_Behaviour(QWidget* parent = nullptr);

    void OnButton(int id);
    void Redraw();
    // Puts the chosen values into the in-memory settings and stores the
    // page's keys; false when Config.sqlite cannot be opened or written.
    bool Save();
    CGdipButton* Button(int id) const;
    QComboBox* ForwardNumberBox() const { return m_forwardNumber; }
    QComboBox* RecordTimeList() const { return m_recordTime; }

protected:
    BOOL OnInitDialog() override;

private:
    QComboBox* m_forwardNumber = nullptr;
    QComboBox* m_recordTime = nullptr;
};
