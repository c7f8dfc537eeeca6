// The Messages and Records pages of the answering-machine configuration: the
// Messages page shows its buttons in the theme's look and does nothing with
// them; the Records page is empty.
#pragma once

#include "platform/CDialog.h"

class CConfigAM_Messages : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 284;
    explicit CConfigAM_Messages(QWidget* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

class CConfigAM_Records : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 294;
    explicit CConfigAM_Records(QWidget* parent = nullptr) : CDialog(IDD, parent) {}
};
