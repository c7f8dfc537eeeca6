// CConfigAM: the "Configure Answering Machine" dialog - four tabbed pages
// (Activation, Behaviour, Messages, Record). OK saves the Activation and
// Behaviour pages and closes; when Config.sqlite cannot be written it says so
// and stays open (the choices are in the in-memory settings all the same).
// Cancel writes nothing (the choices already made stay in the in-memory
// settings).
#pragma once

#include "platform/CDialog.h"

class CGdipButton;
class CConfigAM_Activation;
class CConfigAM_Behaviour;

class CConfigAM : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 281;
    // The main window's menu command that opens it.
    static constexpr int IDM_CONFIGURE_AM = 2158;
    enum ControlId { IDC_TAB_ACTIVATION = 3287, IDC_TAB_BEHAVIOUR = 3291, IDC_TAB_MESSAGES = 3289,
                     IDC_TAB_RECORD = 3288 };

    explicit CConfigAM(QWidget* parent = nullptr);

    void ShowTab(int index);
    int SelectedTab() const { return m_selected; }
    QWidget* Page(int index) const;
    CConfigAM_Activation* Activation() const { return m_activation; }
    CConfigAM_Behaviour* Behaviour() const { return m_behaviour; }
    CGdipButton* Button(int id) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int m_selected = 0;
    CConfigAM_Activation* m_activation = nullptr;
    CConfigAM_Behaviour* m_behaviour = nullptr;
    QWidget* m_pages[4] = {};
};

// Runs the dialog for the main window's menu command.
void OpenAnsweringMachineConfig(QWidget* parent);
