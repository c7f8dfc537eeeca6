// The contacts tab: the contact directory's list and search.
#pragma once

#include "platform/CDialog.h"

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
};
