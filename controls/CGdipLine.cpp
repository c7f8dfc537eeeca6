/*
 * Plans the looks of seven picture slots and paints the one that state, press and hover select,
 * with the text items over it. CtlColor may need several paints, because it goes on from the first
 * slot still missing until the unavailable slot is filled too. DrawItem runs after it in each
 * paint and leaves its choice in m_currentLook, which also decides whether the texts shift.
 */
#include "controls/CGdipLine.h"

#include <QPainter>

CGdipLine::CGdipLine(QWidget* parent, int ctrlId) : COwnerDrawButton(parent, ctrlId) {}

CGdipLine::~CGdipLine() = default;

bool CGdipLine::LoadStateImage(int slot, const QString& path)
{
    // The unavailable slot, 6, is the last index of m_images, so it is the upper bound here.
    if (slot < 0 || slot > kUnavailableSlot)
        return false;
    m_images[slot] = std::make_unique<CGdiPlusBitmapResource>();
    return m_images[slot]->Load(path);
}

void CGdipLine::AddText(const QString& text, int x, int y, const QString& face, int size, int red, int green, int blue)
{
    CGdipLineText item;
    item.text = text;
    item.x = x;
    item.y = y;
    item.face = face;
    item.size = size;
    item.red = red;
    item.green = green;
    item.blue = blue;
    m_texts.append(item);
}

void CGdipLine::CtlColor(QPainter*)
{
    if (m_rendered || width() <= 0 || height() <= 0)
        return;
    Background();

    // Slots in order; an empty slot stops here and the next paint tries again.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!m_images[slot])
            return;
        // If slot 2 was empty at an earlier paint, slots 0 and 1 are already planned and are
        // passed over here.
        if (m_looks.Planned(NormalLook(slot)))
            continue;
        const QImage& image = m_images[slot]->Bitmap();
        // Slot 2 gets looks 7, 8 and 9; the last slot, 5, ends at 18, just below the grey look at
        // 19.
        m_looks.Plan(NormalLook(slot), image, {0, 0}, nullptr);
        m_looks.Plan(PressedLook(slot), image, {1, 1}, nullptr);
        m_looks.Plan(HoverLook(slot), image, {0, 0}, &HoverColorMatrix());
    }
    if (!m_images[kUnavailableSlot])
        return;
    m_looks.Plan(kGreyLook, m_images[kUnavailableSlot]->Bitmap(), {0, 0}, &GreyColorMatrix());

    // DrawItem keeps m_currentLook for an unknown state, so it needs a starting value.
    if (m_currentLook < 0)
        m_currentLook = NormalLook(0);
    m_rendered = true;
}

void CGdipLine::DrawItem(QPainter* dc, bool selected)
{
    if (m_state == kUnavailableState)
        m_currentLook = kGreyLook;
    else if (m_state >= 0 && m_state < kSlots) {
        if (!m_effects)
            m_currentLook = NormalLook(m_state);
        else if (selected)
            m_currentLook = PressedLook(m_state);
        else if (m_hover)
            m_currentLook = HoverLook(m_state);
        else
            m_currentLook = NormalLook(m_state);
    }
    // Any other state keeps the look as it was.

    if (const QImage& current = m_looks.Look(m_currentLook, Background(), size()); !current.isNull())
        dc->drawImage(0, 0, current);
    else
        PaintBackgroundOnly(dc);

    // Pressed is read from the look, not from selected: a grey button, or one with effects off,
    // does not move its texts when pressed.
    bool pressed = false;
    for (int slot = 0; slot < kSlots; ++slot)
        pressed = pressed || m_currentLook == PressedLook(slot);
    const int d = pressed ? 1 : 0;
    for (const CGdipLineText& t : m_texts)
        DrawText(dc, t.text, t.x + d, t.y + d, t.face, t.size, t.red, t.green, t.blue);
}
