// The skin of the main window: colours and fonts from the theme.
#include "console/CTarnixDlg.h"

#include <QPalette>

void CTarnixDlg::LoadTheme()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_backgroundColor);
    pal.setColor(QPalette::WindowText, m_textColor);
    setPalette(pal);
    setAutoFillBackground(true);
}
