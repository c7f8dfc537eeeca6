// The skin of the main window: colours and fonts from the theme.
#include "console/CTarnixDlg.h"

#include "controls/ControlsContext.h"

#include <QPalette>

void CTarnixDlg::LoadTheme()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_backgroundColor);
    pal.setColor(QPalette::WindowText, m_textColor);
    setPalette(pal);
    setAutoFillBackground(true);

    // The themed boxes and buttons of every window take the same look.
    SkinLook look = ControlsContext::Skin();
    look.background = m_backgroundColor;
    look.text = m_textColor;
    ControlsContext::SetSkin(look);
}
