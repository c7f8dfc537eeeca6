// The strip of busy-lamp-field page tabs under the panel.
#pragma once

#include "platform/CDialog.h"

class cBLFTab : public CDialog {
    Q_OBJECT
public:
    explicit cBLFTab(QWidget* parent = nullptr);
};
