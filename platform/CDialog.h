// CDialog: a dialog window with the life cycle the console's dialogs follow -
// OnInitDialog once before it is first shown, modal runs with a result
// (DoModal / EndDialog) or a modeless life (Create), OK and Cancel routed as
// commands, and a key hook that sees every key press of the dialog and its
// children before they do (PreTranslateMessage).
#pragma once

#include "platform/CWnd.h"

#include <QDialog>

class QKeyEvent;

class CDialog : public QDialog, public CWnd {
    Q_OBJECT
public:
    explicit CDialog(UINT templateId = 0, QWidget* parent = nullptr);
    ~CDialog() override;

    UINT GetTemplateId() const { return m_templateId; }

    // Runs the dialog modally; returns the value given to EndDialog
    // (IDCANCEL when closed by the window manager).
    virtual int DoModal();
    // Creates the dialog modeless (hidden until shown).
    virtual BOOL Create();
    void EndDialog(int result);
    bool IsInitialised() const { return m_initialised; }

    // The first look at every key press of this dialog and of its children;
    // TRUE swallows it.
    virtual BOOL PreTranslateMessage(QKeyEvent* key);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // QDialog's own paths (Enter, Escape, close button) lead to the handlers above.
    void accept() override;
    void reject() override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ensureInitialised();
    UINT m_templateId;
    bool m_initialised = false;
    bool m_ending = false;
};
