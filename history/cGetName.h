// cGetName: the small "Message Name" box that asks for the name of a greeting
// just recorded. OK (enabled while the name is not empty) puts the name into
// messageName; Cancel leaves messageName as it was.
#pragma once

#include "platform/CDialog.h"

class CGdipButton;
class QLabel;
class QLineEdit;

class cGetName : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 159;
    enum ControlId { IDC_NAME_LABEL = 2147, IDC_NAME = 2148 };

    explicit cGetName(QWidget* parent = nullptr);

    void OnBnClickedOk();
    void OnEnChangeName();
    QLineEdit* NameEdit() const { return m_name; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnBnClickedOk(); }
    void showEvent(QShowEvent* e) override;

private:
    void LayoutControls();

    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_name = nullptr;
    QRect m_small;
};
