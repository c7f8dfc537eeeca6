/*
 * Runs the tabbed configuration window. OnInitDialog sizes the window, builds four pages into
 * configPages, loads images and captions, and ends in ShowSelectedTab. A tab button only changes
 * selectedConfigTab and calls ShowSelectedTab, which hides the pages and shows the one in that
 * slot. The slot table, dialog handle and selected tab are globals, so code outside the class can
 * reach the open pages. Closing empties the table at once, while the page objects stay alive as Qt
 * children until the destructor deletes them.
 */
#include "configdlg/CconfigDlg.h"

#include "configdlg/CAccount.h"
#include "configdlg/CConfigRestart.h"
#include "configdlg/CconfigBLF.h"
#include "configdlg/CconfigAudio.h"
#include "configdlg/Cnetwork.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "controls/ThemedBoxParts.h"
#include "foundation/AppLog.h"
#include "foundation/TranslatedTexts.h"

#include <QGuiApplication>
#include <QScreen>

// Borrowed pointers: the dialog owns the pages as their Qt parent. Slots 1 to 4 are filled while
// it is open, and ReleasePages sets them all back to null.
CDialog* configPages[ConfigPageSlots] = {};
HWND configDialogHandle = nullptr;
int selectedConfigTab = CONFIG_TAB_GENERAL;

namespace {

CconfigDlg::PageObserver& Observer()
{
    static CconfigDlg::PageObserver observer;
    return observer;
}

// The tab buttons in order, with their slots and caption terms.
struct TabButton {
    int id;
    int slot;
    QString TranslatedTextsRecord::*term;
};
// Entry i belongs to m_buttons[2 + i], since buttons 0 and 1 are OK and Cancel. The loops here
// count to 4 and m_buttons has 6 places, so a new tab means changing those too.
const TabButton kTabs[4] = {
    {CconfigDlg::IDC_GENERAL, CONFIG_TAB_GENERAL, &TranslatedTextsRecord::t_tab_general},
    {CconfigDlg::IDC_BLF, CONFIG_TAB_BLF, &TranslatedTextsRecord::t_tab_config_blf},
    {CconfigDlg::IDC_AUDIO, CONFIG_TAB_AUDIO, &TranslatedTextsRecord::t_tab_audio},
    {CconfigDlg::IDC_ADVANCED, CONFIG_TAB_ADVANCED, &TranslatedTextsRecord::t_tab_advanced},
};

} // namespace

QString ConfigPageName(int slot)
{
    for (const TabButton& t : kTabs)
        if (t.slot == slot)
            return TranslatedTexts.*t.term;
    return QString::number(slot);
}

void CconfigDlg::SetPageObserver(PageObserver observer) { Observer() = std::move(observer); }

CconfigDlg::CconfigDlg(QWidget* parent) : CDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Configuration"));
    selectedConfigTab = CONFIG_TAB_GENERAL;
}

CconfigDlg::~CconfigDlg() { DestroyPages(); }

BOOL CconfigDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    configDialogHandle = GetSafeHwnd();
    setWindowTitle(TranslatedTexts.t_configuration);
    m_background = ThemedBoxParts::ApplySkinColours(this);

    m_buttons[0] = new CGdipButton(this, IDOK);
    m_buttons[1] = new CGdipButton(this, IDCANCEL);
    for (int i = 0; i < 4; ++i) {
        m_buttons[2 + i] = new CGdipButton(this, kTabs[i].id);
        const int slot = kTabs[i].slot;
        OnCommandId(kTabs[i].id, [this, slot] {
            selectedConfigTab = slot;
            ShowSelectedTab();
        });
    }
    // Sets the 800 by 710 size that PageRect reads, so it must run before the first CreatePage.
    LayoutControls();

    for (CDialog*& page : configPages)
        page = nullptr;
    CreatePage(CONFIG_TAB_GENERAL, new CAccount);
    CreatePage(CONFIG_TAB_BLF, new CconfigBLF);
    CreatePage(CONFIG_TAB_AUDIO, new CconfigAudio);
    CreatePage(CONFIG_TAB_ADVANCED, new Cnetwork);

    LoadTheme();

    const SkinTabFont font = ControlsContext::Skin().tabFont;
    CThemeFiles files;
    files.CurrentFolder();
    const QRect rect = files.ImageRect(QStringLiteral("TabOFF"));
    int x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        const QString text = TranslatedTexts.*kTabs[i].term;
        CThemeFiles::CenterText(this, font.size, font.face, text, x, y, rect);
        m_buttons[2 + i]->SetCaption(true, text, x, y, font.face, font.size, font.red, font.green, font.blue);
    }
    const int small = font.size - 40;
    CThemeFiles::CenterText(this, small, font.face, TranslatedTexts.t_ok, x, y, rect);
    m_buttons[0]->SetCaption(true, TranslatedTexts.t_ok, x, y, font.face, small, font.red, font.green, font.blue);
    CThemeFiles::CenterText(this, small, font.face, TranslatedTexts.t_cancel, x, y, rect);
    m_buttons[1]->SetCaption(true, TranslatedTexts.t_cancel, x, y, font.face, small, font.red, font.green, font.blue);
    for (CGdipButton* b : m_buttons)
        b->SetBackColor(m_background.red(), m_background.green(), m_background.blue());

    ShowSelectedTab();
    return TRUE;
}

// Makes the parentless page a child widget, which also hands its deletion to the dialog. The
// second hide keeps it unseen whatever Create did to its visibility. The slot must be below
// ConfigPageSlots, as it indexes the table directly. The table is filled before the observer runs,
// so an observer finds the page there.
void CconfigDlg::CreatePage(int slot, CDialog* page)
{
    page->setParent(this, Qt::Widget);
    page->hide();
    page->Create();
    page->setGeometry(PageRect());
    page->hide();
    configPages[slot] = page;
    if (Observer())
        Observer()(slot, page);
}

QRect CconfigDlg::PageRect() const
{
    // The corners are inclusive: at 800 by 710 they are (7, 40) and (793, 675), a page of 787 by
    // 636.
    return QRect(QPoint(7, 40), QPoint(width() - 7, height() - 35));
}

void CconfigDlg::LoadTheme()
{
    CThemeFiles files;
    files.CurrentFolder();
    bool onLogged = false, offLogged = false, smallLogged = false;
    for (int i = 0; i < 4; ++i) {
        CGdipButton* b = m_buttons[2 + i];
        // The load stands before the flag in the condition, so each button still tries its image
        // after the first failure, while a missing file is logged once and not four times.
        if (!b->LoadMainImage(files.ImagePath(QStringLiteral("TabON"))) && !onLogged) {
            onLogged = true;
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabON"));
        }
        if (!b->LoadAlternateImage(files.ImagePath(QStringLiteral("TabOFF"))) && !offLogged) {
            offLogged = true;
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabOFF"));
        }
    }
    for (int i = 0; i < 2; ++i)
        if (!m_buttons[i]->LoadMainImage(files.ImagePath(QStringLiteral("TabSmallOFF"))) && !smallLogged) {
            smallLogged = true;
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
        }
}

void CconfigDlg::LayoutControls()
{
    resize(800, 710);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - 800) / 2, (area.height() - 710) / 2);
    }
    CThemeFiles files;
    files.CurrentFolder();
    QRect r = files.ImageRect(QStringLiteral("TabOFF"));
    if (r.isEmpty())
        r = QRect(0, 0, 100, 28); // buttons stay usable without the theme image
    const int w = r.width(), h = r.height();
    const int W = width(), H = height();
    // With the 100 by 28 fallback OK lands at x 300 and Cancel at 401, both at y 680, below the
    // pages' last row 675.
    m_buttons[0]->setGeometry((W - 2 * w) / 2, H - h - 2, w, h);
    m_buttons[1]->setGeometry(m_buttons[0]->x() + w + 1, H - h - 2, w, h);
    int x = (W - 4 * w) / 2;
    for (int i = 0; i < 4; ++i) {
        m_buttons[2 + i]->setGeometry(x, 7, w, h);
        x += w + 1;
    }
}

void CconfigDlg::ShowSelectedTab()
{
    // State 0 shows the main image, TabON, and 1 the alternate, TabOFF.
    for (int i = 0; i < 4; ++i)
        m_buttons[2 + i]->SetState(kTabs[i].slot == selectedConfigTab ? 0 : 1);
    for (CDialog* page : configPages)
        if (page)
            page->hide();
    if (selectedConfigTab >= 0 && selectedConfigTab < ConfigPageSlots && configPages[selectedConfigTab])
        configPages[selectedConfigTab]->show();
    for (int i = 0; i < 4; ++i)
        m_buttons[2 + i]->update();
}

void CconfigDlg::OnOK()
{
    // The base OnOK is not called, so declining the prompt leaves the dialog and its pages open.
    // WM_CLOSE is posted, which lets this handler return before the dialog closes.
    CConfigRestart prompt(nullptr);
    if (prompt.DoModal() == IDOK)
        PostMessage(WM_CLOSE);
}

void CconfigDlg::done(int result)
{
    CDialog::done(result);
    ReleasePages();
}

void CconfigDlg::ReleasePages()
{
    // The dialog may close while a page's handler still runs below it (a box
    // or the account editor ended by the end of the program): the pages are
    // hidden and leave their slots now, and are deleted with the dialog,
    // once every handler of theirs has returned.
    for (CDialog*& page : configPages) {
        if (page && page->parentWidget() == this)
            page->hide();
        page = nullptr;
    }
    if (configDialogHandle == GetSafeHwnd())
        configDialogHandle = nullptr;
}

void CconfigDlg::DestroyPages()
{
    ReleasePages();
    // The table is empty by now, so the pages are found as direct children. findChildren returns
    // its own list, so deleting while looping does not disturb it.
    for (CDialog* page : findChildren<CDialog*>(QString(), Qt::FindDirectChildrenOnly))
        delete page;
}
