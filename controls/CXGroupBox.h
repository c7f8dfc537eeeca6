// CXGroupBox: the themed group box of the configuration pages. It paints a
// frame around its group (box style 0) or a single header line (any other
// style) with a caption and an optional icon, in the colours and font the
// page chooses, and can enable or disable every control inside it. Setters
// return the box so that calls can be chained; redraw repaints at once.
//
// A colour of -1 (an invalid QColor) means "take the system colour". The
// desktop's visual styles are not used: frames are always drawn by the box.
#pragma once

#include "platform/CWindow.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>

class CXGroupBox : public CWindow {
    Q_OBJECT
public:
    enum BoxStyle { FrameStyle = 0, HeaderStyle = 1 };
    enum Alignment { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
    enum IconAlignment { IconBeforeText = 0, IconAfterText = 2 };

    explicit CXGroupBox(QWidget* parent = nullptr, int ctrlId = 0);
    ~CXGroupBox() override;

    // Attaches the box: caption colour and font from its window (or parent).
    void PreSubclassWindow();

    CXGroupBox& SetBoxStyle(int style, bool redraw = true);
    CXGroupBox& SetCaptionAlignment(int alignment, bool redraw = true);
    CXGroupBox& SetIconAlignment(int alignment, bool redraw = true);
    CXGroupBox& SetGrayWhenDisabled(bool grey, bool redraw = true);
    CXGroupBox& SetEtched(bool etched, bool redraw = true);
    CXGroupBox& SetUseTheme(bool use, bool redraw = true);
    CXGroupBox& SetCaption(const QString& text, bool redraw = true);
    // A string resource of the program: the console has none, so any number
    // gives an empty caption.
    CXGroupBox& SetCaption(UINT resourceId, bool redraw = true);
    CXGroupBox& SetCaptionColor(const QColor& colour, bool redraw = true);
    CXGroupBox& SetFrameColor(const QColor& colour, bool redraw = true);
    CXGroupBox& SetBackColor(int red, int green, int blue);
    CXGroupBox& SetMargins(int x, int y, bool redraw = true);
    CXGroupBox& SetIconSpacing(int pixels, bool redraw = true);
    CXGroupBox& SetCaptionBold(bool bold, bool redraw = true);
    // A new font of that face and point size (bold is lost); an empty face
    // changes only the size of the current font.
    CXGroupBox& SetCaptionFont(const QString& face, int pointSize, bool redraw = true);
    // A copy of font; none: the box's own font, else its parent's.
    CXGroupBox& SetCaptionFontFrom(const QFont* font, bool redraw = true);

    bool GetCaptionBold() const { return m_font.weight() == QFont::Bold; }
    QString GetCaptionFontFace() const;
    int GetCaptionFontSize() const;
    bool GetCaptionLogFont(QFont& font) const;

    // The caller's icon (not owned); a null pixmap gives size 0.
    CXGroupBox& SetIcon(const QPixmap& icon, int size, bool redraw = true);
    // An icon file or Qt resource, loaded at size x size; size 0 when it fails.
    CXGroupBox& SetIconResource(const QString& resource, int size, bool redraw = true);
    // Icon number index of the list, with the list's icon height as size;
    // nothing when the list is missing or the index is out of it.
    CXGroupBox& SetIconFromImageList(const QList<QPixmap>* list, int index, bool redraw = true);

    // Enables or disables the box and, with children, every sibling lying
    // wholly inside it. Returns TRUE when the box was disabled before.
    BOOL EnableGroup(bool enable, bool withChildren);

    // The caption rectangle of the current settings (as painted).
    QRect CaptionRect();
    int HeaderHeight(); // H + 1

    // Grey copy of an icon: every pixel that is not transparent black
    // becomes the grey of its average (255 becomes 254), alpha kept.
    static QImage GreyIcon(const QImage& icon);

protected:
    void paintEvent(QPaintEvent* e) override; // OnPaint

private:
    void redrawIf(bool redraw);
    void measureCaption();
    QColor shadowColor() const;

    QFont m_font;
    QColor m_captionColor;
    QColor m_backColor;
    QColor m_frameColor; // invalid = system
    int m_marginX = 8, m_marginY = 0;
    int m_halfHeader = -1;
    int m_iconSpacing = 8;
    QPixmap m_icon;
    QPixmap m_greyIcon;
    int m_iconSize = 0;
    QRect m_lastFrame;
    int m_textWidth = 0, m_textHeight = 0;
    bool m_themed = false;
    bool m_useTheme = true;
    bool m_greyWhenDisabled = true;
    int m_boxStyle = FrameStyle;
    bool m_etched = true;
    int m_iconAlignment = 0;
    int m_captionAlignment = AlignLeft;
};
