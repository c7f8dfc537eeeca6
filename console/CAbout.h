// The About box: the program's icon, the product name and its version.
#pragma once

#include "platform/CDialog.h"

#include <QColor>

class CGdipButton;
class QLabel;

class CAbout : public CDialog {
    Q_OBJECT
public:
    enum { IDC_ICON = 2025, IDC_PRODUCT = 3247, IDC_VERSION = 3249, IDC_LINK = 3253 };

    explicit CAbout(QWidget* parent = nullptr);

    // "<version term>: <version>", the version with blanks removed and commas
    // turned into points.
    static QString VersionLine(const QString& versionTerm, const QString& productVersion);

protected:
    BOOL OnInitDialog() override;
    void LoadTheme();
    void LayoutControls();
    void OnCtlColor();
    void OnLinkClick(const QString& address);

private:
    CGdipButton* m_ok = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_product = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_link = nullptr;
    QColor m_background;
    QColor m_text;
};

// The About box's window while it is open.
extern HWND aboutWindowHandle;
