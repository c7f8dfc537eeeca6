#include "blf/cBLFTab.h"

cBLFTab::cBLFTab(QWidget* parent) : CDialog(271, parent)
{
    setWindowFlags(Qt::Widget);
}
