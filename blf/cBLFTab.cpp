/*
 * Builds the row of page tabs and keeps it in step with the lamp panel. The tabs are created once
 * at dialog start with their images, and UpdatePageTabs later places, labels and shows them from
 * the page count and panel width it is given. Clicks and wheel turns go to the shared blfContainer
 * pointer, which also tells which page is current when a tab is about to paint. Labels come from
 * the runtime lamp table or the page names, so both should be filled in before the tabs are
 * refreshed.
 */
#include "blf/cBLFTab.h"

#include "blf/BlfTheme.h"
#include "blf/cBLFContainer.h"
#include "controls/CGdipLine.h"
#include "controls/CThemeFiles.h"
#include "controls/ConsoleHost.h"
#include "controls/OwnerDraw.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/TextHelpers.h"
#include "foundation/TranslatedTexts.h"

#include <QWheelEvent>

cBLFTab* blfTab = nullptr;

cBLFTab::cBLFTab(QWidget* parent) : CDialog(271, parent)
{
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(true);
    // Before a tab paints, it is lit when it stands for the current page.
    OnMessage(WM_DRAWITEM, [this](WPARAM wParam, LPARAM) -> LRESULT {
        // The message carries the control id of the tab, so the page is its distance from the id
        // base: 1903 means page 3, counted from 0.
        const int page = static_cast<int>(wParam) - BlfPageTabIdBase;
        if (CGdipLine* tab = PageTab(page))
            tab->SetState(blfContainer && page == blfContainer->CurrentPage() ? 0 : 4);
        return TRUE;
    });
}

CGdipLine* cBLFTab::PageTab(int page) const
{
    // A page outside the range gives null, and so does a tab not created yet, so callers test the
    // result.
    return page >= 0 && page < BlfPageCount ? m_tabs[page] : nullptr;
}

BOOL cBLFTab::OnInitDialog()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QRect size = files.ImageRect(QStringLiteral("TabOFF"));
    const QColor background = BlfThemeColor(BlfThemeSettingsPath(), "BACKGROUND");
    for (int i = 0; i < BlfPageCount; ++i) {
        // Deleting the former tab first lets the dialog be initialised again without leaving
        // doubles; on the first run the pointer is null and delete does nothing.
        delete m_tabs[i];
        auto* tab = new CGdipLine(this, BlfPageTabIdBase + i);
        tab->setGeometry(i * size.width(), 0, size.width(), size.height());
        if (!tab->LoadStateImage(0, files.ImagePath(QStringLiteral("TabSmallON"))))
            AppLog(QStringLiteral("OnInitDialog"), QStringLiteral("File Not Found: TabSmallON"));
        // Slot 0 alone holds the lit picture; the others share the unlit one, so the paint handler
        // needs only states 0 and 4.
        for (int slot : {1, 2, 4, 5, 3, CGdipLine::kUnavailableSlot})
            if (!tab->LoadStateImage(slot, files.ImagePath(QStringLiteral("TabSmallOFF"))))
                AppLog(QStringLiteral("OnInitDialog"), QStringLiteral("File Not Found: TabSmallOFF"));
        tab->SetBackColor(background.red(), background.green(), background.blue());
        tab->show();
        m_tabs[i] = tab;
    }
    return TRUE;
}

void BlfPageTabLabels(int page, int sortBy, QString& first, QString& last)
{
    // Both texts are emptied first, so a page without lamps or out of range yields blank labels.
    first.clear();
    last.clear();
    if (page < 0 || page >= BlfPageCount)
        return;
    if (sortBy == 4) {
        first = blfPages[page].Name.isEmpty() ? TranslatedTexts.t_page + QString::number(page + 1)
                                              : AnsiToWide(blfPages[page].Name.toStdString());
        return;
    }
    for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
        const blf_t& e = BlfRuntimeTable[i];
        // Lamps of other pages are passed over; the lowest and highest key are found in one pass,
        // so the table need not be sorted.
        if (e.PageIndex != page)
            continue;
        const QString key = sortBy == 1 ? e.Label : sortBy == 2 ? e.Label2 : sortBy == 3 ? QString::number(e.ID) : e.Ext;
        if (first.isEmpty() || key < first)
            first = key;
        if (last.isEmpty() || key > last)
            last = key;
    }
}

void cBLFTab::UpdatePageTabs(int pageCount, int panelWidth)
{
    CThemeFiles files;
    files.CurrentFolder();
    const QRect size = files.ImageRect(QStringLiteral("TabSmallOFF"));
    const int w = size.width(), h = size.height();
    const QString ini = BlfThemeSettingsPath();
    if (w > 0 && h > 0) {
        // At least one row and one tab per row are assumed, which also keeps the divisions by
        // perRow below from dividing by zero.
        const int rows = std::max(blfTabStripHeight / h, 1);
        const int perRow = std::max(panelWidth / w, 1);
        const BlfThemeFont font = BlfReadThemeFont(ini, "FONT_TAB");
        const int fontSize = font.size - 40;
        for (int i = 0; i < BlfPageCount; ++i) {
            CGdipLine* tab = m_tabs[i];
            if (!tab)
                continue;
            // With a single page there is nothing to choose, so even tab 0 is hidden.
            if (!(i < pageCount && pageCount > 1)) {
                tab->hide();
                continue;
            }
            QString first, last;
            BlfPageTabLabels(i, AppSettings.BLFSortBy, first, last);
            const int row = i / perRow;
            // Centres the last row on the tabs it really holds. With a width of 500, tabs 60 wide,
            // two rows and 10 pages, perRow is 8; tab 9 falls in row 1 with 2 tabs, so offset is
            // 190 and x is 250.
            const int inRow = row == rows - 1 ? pageCount - row * perRow : perRow;
            const int offset = (panelWidth - inRow * w) / 2;
            const int x = offset + (i % perRow) * w;
            const int y = row * h + 3;
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            CThemeFiles::CenterTwoLines(tab, fontSize, font.face, first, x1, y1, fontSize, font.face, last, x2, y2,
                                        QRect(0, 0, w, h));
            tab->ClearTexts();
            tab->AddText(first, x1, y1, font.face, fontSize, font.color.red(), font.color.green(), font.color.blue());
            tab->AddText(last, x2, y2, font.face, fontSize, font.color.red(), font.color.green(), font.color.blue());
            tab->setGeometry(x, y, w, h);
            tab->update();
            tab->show();
        }
    } else {
        for (CGdipLine* tab : m_tabs)
            if (tab)
                tab->hide();
    }
    // The strip takes the tab background only while tabs are visible; otherwise it blends in with
    // the lamp panel's colour.
    m_stripColor = BlfThemeColor(ini, pageCount > 1 ? "BACKGROUND" : "BLFCONTAINER");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_stripColor);
    setPalette(pal);
    update();
}

BOOL cBLFTab::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    // The id range is checked before scrolling because other controls' commands arrive here too;
    // they still reach the base class below.
    if (HIWORD(wParam) == BN_CLICKED && id >= BlfPageTabIdBase && id < BlfPageTabIdBase + BlfPageCount && blfContainer)
        blfContainer->ScrollToPage(id - BlfPageTabIdBase);
    return CDialog::OnCommand(wParam, lParam);
}

void cBLFTab::wheelEvent(QWheelEvent* e)
{
    if (blfContainer)
        blfContainer->OnMouseWheel(e->angleDelta().y());
    // Accepting the event keeps the parent from handling the same wheel turn again.
    e->accept();
}

BOOL cBLFTab::PreTranslateMessage(QKeyEvent* key)
{
    return consoleHost().PreTranslateMessage(key);
}
