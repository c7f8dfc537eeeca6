// The contacts tab: the contact directory's list and search.
#pragma once

#include "platform/CDialog.h"

class QLabel;
class QLineEdit;

class cContact : public CDialog {
    Q_OBJECT
public:
    explicit cContact(QWidget* parent = nullptr);

    void FillList(const QString& search);
    void NewContact(const QString& name, const QString& secondName, const QString& company, const QString& number);
    void OnFocusSearch();
    void ResetSearch();
    void SelectContact(int contactId);
    // Key presses go to the main window's keyboard layer.
    BOOL PreTranslateMessage(QKeyEvent* key) override;

    enum ControlId { IDC_STATUS_LABEL = 3287, IDC_STATUS_TEXT = 3288 };
    // Writes the status edit and gives it the focus after its label, so that
    // a screen reader reads it.
    void ShowStatusText(const QString& text);

private:
    QLabel* m_statusLabel = nullptr;
    QLineEdit* m_statusText = nullptr;
};
