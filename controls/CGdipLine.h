// CGdipLine: the multi-state image button of the main window (account and
// line buttons, the forward button, the BLF page tabs). Seven picture slots,
// 0 to 5 and the unavailable slot; the state selects the slot (100 shows the
// unavailable picture in grey). Every look is rendered once over the parent's
// background: planned at a paint from the pictures as they are then, made
// when a paint first shows it; a paint copies one look and writes the text
// items on top.
#pragma once

#include "controls/ButtonLooks.h"
#include "controls/CGdiPlusBitmapResource.h"
#include "controls/CGdipLineText.h"
#include "controls/COwnerDrawButton.h"

#include <QList>

#include <array>
#include <memory>

class CGdipLine : public COwnerDrawButton {
    Q_OBJECT
public:
    static constexpr int kSlots = 6;          // slots 0 to 5
    static constexpr int kUnavailableSlot = 6; // shown in state 100
    static constexpr int kUnavailableState = 100;

    // Where the owner placed the button in its parent (the button does not use it).
    struct Placement {
        int left = 0, top = 0, width = 0, height = 0;
    } placement;

    explicit CGdipLine(QWidget* parent = nullptr, int ctrlId = 0);
    ~CGdipLine() override;

    // slot 0..5 or kUnavailableSlot: a new holder loads the file; true when the
    // picture loaded (the holder is kept on failure). Other slots: false.
    bool LoadStateImage(int slot, const QString& path);

    void SetState(int state) { m_state = state; }
    int GetState() const { return m_state; }
    // Sets or clears the hover look directly (used to blink a button).
    void SetHover(bool hover) { m_hover = hover; }

    void AddText(const QString& text, int x, int y, const QString& face, int size, int red, int green, int blue);
    void ClearTexts() { m_texts.clear(); }
    const QList<CGdipLineText>& Texts() const { return m_texts; }

    // Index of the look the last paint showed (LookIndex), -1 before the first.
    int CurrentLook() const { return m_currentLook; }
    static int NormalLook(int slot) { return 1 + slot * 3; }
    static int PressedLook(int slot) { return 2 + slot * 3; }
    static int HoverLook(int slot) { return 3 + slot * 3; }
    static constexpr int kGreyLook = 1 + kSlots * 3;

protected:
    void CtlColor(QPainter* dc) override;
    void DrawItem(QPainter* dc, bool selected) override;

private:
    static constexpr int kLookCount = kGreyLook + 1; // background, 18 slot looks, grey

    int m_state = 0;
    std::array<std::unique_ptr<CGdiPlusBitmapResource>, kSlots + 1> m_images;
    QList<CGdipLineText> m_texts;
    ButtonLooks m_looks{kLookCount}; // [0], the background, stays unplanned
    int m_currentLook = -1;
};
