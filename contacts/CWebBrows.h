// The browser tab.
#pragma once

#include "platform/CDialog.h"

class CWebBrows : public CDialog {
    Q_OBJECT
public:
    explicit CWebBrows(QWidget* parent = nullptr);
    // Navigates to the address; an empty address does nothing.
    void NavigateToURL(const QString& address);
    QString CurrentAddress() const { return m_address; }

private:
    QString m_address;
};
