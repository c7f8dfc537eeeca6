// MessageProgressBar: the themed progress box of long operations. Made
// modeless (Create), driven by WM_PROGRESS_RANGE (wParam minimum, lParam
// maximum, low 16 bits of each) and WM_PROGRESS_POS (wParam position) sent
// or posted to its window from any thread, shown and hidden by its user.
#pragma once

#include "platform/CDialog.h"

#include <QColor>
#include <QFont>

class QLabel;
class QProgressBar;

// The MessageProgressBar being initialised.
extern HWND progressWindowHandle;

class MessageProgressBar : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 272;
    static constexpr int IDC_PROGRESS = 3187;
    static constexpr int IDC_TEXT = 3219;
    static constexpr int IDC_PICTURE = 3218;

    MessageProgressBar(const QString& caption, const QString& text, QWidget* parent = nullptr);
    ~MessageProgressBar() override;

    // Milliseconds its users let the box paint before the work starts.
    int showDelay = 1000;

    QProgressBar* ProgressBar() const { return m_bar; }

protected:
    BOOL OnInitDialog() override;

private:
    void ApplyTheme();
    void Layout();
    LRESULT OnProgressRange(WPARAM wParam, LPARAM lParam);
    LRESULT OnProgressPos(WPARAM wParam, LPARAM lParam);

    QColor m_background;
    QFont m_font;
    QString m_caption;
    QString m_text;
    QProgressBar* m_bar;
    QLabel* m_textLabel;
    QLabel* m_picture;
};
