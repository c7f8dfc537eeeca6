// A plain window or child control with a handle, messages, timers and an id.
#pragma once

#include "platform/CWnd.h"

#include <QWidget>

class CWindow : public QWidget, public CWnd {
    Q_OBJECT
public:
    explicit CWindow(QWidget* parent = nullptr, int ctrlId = 0);
};
