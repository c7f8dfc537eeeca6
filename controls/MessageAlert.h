// MessageAlert: the themed message box. A small modal dialog in the look of
// the current theme with a caption, a text and OK / Cancel image buttons.
// DoModal gives IDOK for OK or Enter (callers read it as yes) and IDCANCEL for
// Cancel, Escape or the close box.
#pragma once

#include "platform/CDialog.h"

#include <QColor>
#include <QFont>

class CGdipButton;
class QLabel;

// The MessageAlert being initialised.
extern HWND alertWindowHandle;

class MessageAlert : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 268;
    static constexpr int IDC_MESSAGE = 3260;
    static constexpr int IDC_PICTURE = 3261;

    MessageAlert(const QString& caption, const QString& text, QWidget* parent = nullptr);
    ~MessageAlert() override;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(QKeyEvent* key) override;

private:
    void LoadTheme();
    void Layout();

    QColor m_background;
    QString m_caption;
    QString m_text;
    CGdipButton* m_ok;
    CGdipButton* m_cancel;
    QFont m_font;
    QLabel* m_message;
    QLabel* m_picture;
    QRect m_buttonRect; // the TabSmallOFF picture's rectangle
};
