// The "Configuration" dialog with its pages.
#pragma once

#include "platform/CDialog.h"

class CconfigDlg : public CDialog {
    Q_OBJECT
public:
    explicit CconfigDlg(QWidget* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
