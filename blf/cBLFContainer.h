// The busy-lamp-field panel: the lamps of the watched extensions, page by page.
#pragma once

#include "platform/CDialog.h"

class cBLFContainer : public CDialog {
    Q_OBJECT
public:
    explicit cBLFContainer(QWidget* parent = nullptr);

    // Scrolls one page forward / back (not past the last / first page).
    void NextPage();
    void PreviousPage();
    int CurrentPage() const { return m_page; }

private:
    int m_page = 0;
};

// Invalidates the lamp of a runtime entry so that it is redrawn.
void RedrawBlfButton(int entry);
// Height of the page-tab strip under the panel.
extern int blfTabStripHeight;
