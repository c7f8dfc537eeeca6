#include "blf/cBLFContainer.h"

#include "blf/BlfTypes.h"

int blfTabStripHeight = 0;

namespace {
constexpr int kTemplate = 165;
constexpr int kPageCount = 10;
constexpr int kLampIdBase = 3000;
} // namespace

cBLFContainer::cBLFContainer(QWidget* parent) : CDialog(kTemplate, parent)
{
    setWindowFlags(Qt::Widget);
}

void cBLFContainer::NextPage()
{
    if (m_page < kPageCount - 1)
        ++m_page;
}

void cBLFContainer::PreviousPage()
{
    if (m_page > 0)
        --m_page;
}

void RedrawBlfButton(int entry)
{
    extern cBLFContainer* blfContainer;
    if (!blfContainer || entry < 0)
        return;
    if (QWidget* lamp = blfContainer->GetDlgItem(kLampIdBase + entry))
        lamp->update();
}
