// The strip of page tabs under the BLF panel: one small tab per page in use,
// lit for the current page, each naming its page by the first and last key
// of its lamps (or by the page's name in the manual layout). A click scrolls
// the panel to the tab's page; the wheel over the strip turns the pages.
#pragma once

#include "platform/CDialog.h"

#include <QColor>
#include <QString>

#include <array>

class CGdipLine;

constexpr int BlfPageTabIdBase = 1900;

class cBLFTab : public CDialog {
    Q_OBJECT
public:
    explicit cBLFTab(QWidget* parent = nullptr);

    // Places, labels, shows or hides the tabs and recolours the strip.
    void UpdatePageTabs(int pageCount, int panelWidth);
    // The texts of a page's tab (first over last) after the last refresh.
    CGdipLine* PageTab(int page) const;
    QColor StripColor() const { return m_stripColor; }

    BOOL PreTranslateMessage(QKeyEvent* key) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    // A child panel: Enter and Escape do not close it.
    void OnOK() override {}
    void OnCancel() override {}
    void wheelEvent(QWheelEvent* e) override;

private:
    std::array<CGdipLine*, 10> m_tabs{};
    QColor m_stripColor;
};

// The first and last key of a page's lamps (or the page name in the manual
// layout), as its tab shows them.
void BlfPageTabLabels(int page, int sortBy, QString& first, QString& last);

// The page tabs under the lamp panel (null before the main window's start-up
// step and once the window is gone).
extern cBLFTab* blfTab;
