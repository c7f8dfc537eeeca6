// The "Configuration" dialog: four tab buttons (General, BLF, Audio,
// Advanced) over one page each, and OK and Cancel. The dialog edits nothing
// itself: it creates every page hidden at its start (a page fills itself from
// the settings), shows one at a time, and on OK runs the restart prompt,
// which makes every page save. Cancel discards the pages unsaved.
#pragma once

#include "platform/CDialog.h"

#include <QColor>

class CGdipButton;

constexpr int ConfigPageSlots = 10;
// Slots of configPages.
enum ConfigTab { CONFIG_TAB_GENERAL = 1, CONFIG_TAB_BLF = 2, CONFIG_TAB_AUDIO = 3, CONFIG_TAB_ADVANCED = 4 };

// The pages of the open dialog by slot (slots 0 and 5..9 stay empty).
extern CDialog* configPages[ConfigPageSlots];
// The open configuration dialog (pages lay themselves out in it).
extern HWND configDialogHandle;
extern int selectedConfigTab;

// The name of a page slot, for messages.
QString ConfigPageName(int slot);

class CconfigDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 132;
    enum ControlId { IDC_GENERAL = 2037, IDC_BLF = 3000, IDC_AUDIO = 2083, IDC_ADVANCED = 2084 };

    explicit CconfigDlg(QWidget* parent = nullptr);
    ~CconfigDlg() override;

    void ShowSelectedTab();
    // The page rectangle of the dialog's client area.
    QRect PageRect() const;

    // Makes a page of a slot: constructed without a parent, created hidden as
    // a child of the dialog, placed on the page rectangle.
    void CreatePage(int slot, CDialog* page);

    // Called for every page the dialog creates, in creation order (tests).
    using PageObserver = std::function<void(int slot, CDialog* page)>;
    static void SetPageObserver(PageObserver observer);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void done(int result) override;

private:
    void LoadTheme();
    void LayoutControls();
    // Hides the pages and empties their slots; the pages live on until the
    // dialog is deleted.
    void ReleasePages();
    void DestroyPages();

    CGdipButton* m_buttons[6] = {};
    QColor m_background;
};
