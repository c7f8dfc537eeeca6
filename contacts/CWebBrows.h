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
    // Key presses go to the main window's keyboard layer.
    BOOL PreTranslateMessage(QKeyEvent* key) override;

protected:
    // Escape leaves the tab where it is and hands the keyboard to the main window.
    void OnCancel() override;

private:
    QString m_address;
};
