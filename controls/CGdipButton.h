// CGdipButton: the image button of every window. It holds a main and an
// alternate picture and a state that chooses between them: 0 main, 1
// alternate, 2 a grey look of the main picture. Normal, pressed (one pixel
// right and down) and hover looks are rendered once over the parent's
// background or the back colour: planned at the first paint from the pictures
// as they are then, each made when a paint first shows it; a paint copies one
// look and writes the caption.
#pragma once

#include "controls/ButtonLooks.h"
#include "controls/CGdiPlusBitmapResource.h"
#include "controls/COwnerDrawButton.h"

#include <memory>

class CGdipButton : public COwnerDrawButton {
    Q_OBJECT
public:
    enum Look { BackgroundLook, MainNormal, MainPressed, MainHover, AltNormal, AltPressed, AltHover, GreyLook, LookCount };

    explicit CGdipButton(QWidget* parent = nullptr, int ctrlId = 0);
    ~CGdipButton() override;

    // A new holder loads the file; true when the picture loaded. The holder is
    // kept on failure (it draws nothing). Looks already rendered stay.
    bool LoadMainImage(const QString& path);
    bool LoadAlternateImage(const QString& path);

    void SetState(int state);
    int GetState() const { return m_state; }

    // show false changes nothing; a caption is never turned off.
    void SetCaption(bool show, const QString& text, int x, int y, const QString& face, int size, int red, int green,
                    int blue);

    // The look the last paint showed, -1 before the first.
    int CurrentLook() const { return m_currentLook; }

protected:
    void CtlColor(QPainter* dc) override;
    void DrawItem(QPainter* dc, bool selected) override;

private:
    bool m_hasAlternate = false;
    bool m_greyLook = false;
    int m_state = 0;
    std::unique_ptr<CGdiPlusBitmapResource> m_alternate;
    std::unique_ptr<CGdiPlusBitmapResource> m_main;

    bool m_captionOn = false;
    QString m_captionText;
    int m_captionX = 0, m_captionY = 0;
    QString m_captionFace = "Arial";
    int m_captionSize = 0;
    int m_captionRed = 0, m_captionGreen = 0, m_captionBlue = 0;

    ButtonLooks m_looks{LookCount};
    int m_currentLook = -1;
};
