/*
 * Plans a button's looks at its first usable paint and lets the state, press and hover pick one at
 * each later paint. The base class's paint runs CtlColor, then sends the parent WM_DRAWITEM, then
 * runs DrawItem, so a SetState made by the parent in that handler already shows in the same paint.
 * The main and alternate pictures must be loaded before CtlColor sets m_rendered, since it plans
 * nothing afterwards.
 */
#include "controls/CGdipButton.h"

#include <QPainter>

CGdipButton::CGdipButton(QWidget* parent, int ctrlId) : COwnerDrawButton(parent, ctrlId) {}

CGdipButton::~CGdipButton() = default;

bool CGdipButton::LoadMainImage(const QString& path)
{
    m_main = std::make_unique<CGdiPlusBitmapResource>();
    return m_main->Load(path);
}

bool CGdipButton::LoadAlternateImage(const QString& path)
{
    m_hasAlternate = true;
    m_alternate = std::make_unique<CGdiPlusBitmapResource>();
    return m_alternate->Load(path);
}

void CGdipButton::SetState(int state)
{
    m_state = state;
    m_greyLook = (state == 2);
}

void CGdipButton::SetCaption(bool show, const QString& text, int x, int y, const QString& face, int size, int red,
                             int green, int blue)
{
    if (!show)
        return;
    m_captionOn = true;
    m_captionText = text;
    m_captionX = x;
    m_captionY = y;
    m_captionFace = face;
    m_captionSize = size;
    m_captionRed = red;
    m_captionGreen = green;
    m_captionBlue = blue;
}

void CGdipButton::CtlColor(QPainter*)
{
    // Leaving before m_rendered is set lets a later paint try again once there is a size and a
    // main holder.
    if (m_rendered || !m_main || width() <= 0 || height() <= 0)
        return;
    Background();

    const QImage& main = m_main->Bitmap();
    if (!m_looks.Planned(MainNormal)) {
        m_looks.Plan(MainNormal, main, {0, 0}, nullptr);
        m_looks.Plan(MainPressed, main, {1, 1}, nullptr);
        // A planned look keeps a pointer to its matrix, so the matrix must outlive m_looks.
        m_looks.Plan(MainHover, main, {0, 0}, &HoverColorMatrix());
        m_looks.Plan(GreyLook, main, {0, 0}, &GreyColorMatrix());
    }
    if (m_hasAlternate && m_alternate && !m_looks.Planned(AltNormal)) {
        const QImage& alt = m_alternate->Bitmap();
        m_looks.Plan(AltNormal, alt, {0, 0}, nullptr);
        m_looks.Plan(AltPressed, alt, {1, 1}, nullptr);
        m_looks.Plan(AltHover, alt, {0, 0}, &HoverColorMatrix());
    }
    if (m_currentLook < 0)
        m_currentLook = MainNormal;
    m_rendered = true;
}

void CGdipButton::DrawItem(QPainter* dc, bool selected)
{
    int look;
    // Grey is tested first because state 2 would otherwise count as alternate below.
    if (m_greyLook) {
        look = GreyLook;
    } else if (!m_effects) {
        look = MainNormal;
    } else {
        const bool alternate = (m_state != 0);
        if (selected)
            look = alternate ? AltPressed : MainPressed;
        else if (m_hover)
            look = alternate ? AltHover : MainHover;
        else
            look = alternate ? AltNormal : MainNormal;
    }
    m_currentLook = look;

    // In state 1 without an alternate holder, AltNormal was never planned, so the look is null and
    // only the background shows.
    if (const QImage& chosen = m_looks.Look(look, Background(), size()); !chosen.isNull()) {
        dc->drawImage(0, 0, chosen);
    } else {
        PaintBackgroundOnly(dc);
    }
    if (m_captionOn) {
        // The caption follows the picture: one set at (10, 5) is drawn at (11, 6) while pressed.
        const int d = (look == MainPressed || look == AltPressed) ? 1 : 0;
        DrawText(dc, m_captionText, m_captionX + d, m_captionY + d, m_captionFace, m_captionSize, m_captionRed,
                 m_captionGreen, m_captionBlue);
    }
}
