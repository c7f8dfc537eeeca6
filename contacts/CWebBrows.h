// The browser tab: a web page view with a toolbar (back, forward, the address
// box, go, stop, home, refresh, numbers) and a loading picture. It turns the
// telephone numbers of the page into "tel:" links while highlighting is on,
// and dials the number of a "tel:" link the operator clicks. The page view
// comes from the browser module, loaded the first time an enabled browser tab
// is shown; until then navigations wait for it.
#pragma once

#include "platform/CDialog.h"
#include "platform/WebBrowserControl.h"

#include <QColor>
#include <QFont>

#include <memory>
#include <optional>
#include <string>

class CGdipButton;
class CPictureEx;
class QLabel;
class QLineEdit;

// The BrowserRegExp setting as the database returns it, byte for byte (at
// most 255 bytes); filled by the tab's initialisation.
extern std::string browserRegExp;
// The colours of the links the tab makes, R, G, B from the theme.
extern int telLinkBackColor[3];
extern int telLinkTextColor[3];

class CWebBrows : public CDialog, private WebBrowserEvents {
    Q_OBJECT
public:
    enum ControlId {
        IDC_BROWSER = 2000,
        IDC_BACK = 2001,
        IDC_FORWARD = 2002,
        IDC_REFRESH = 2003,
        IDC_STOP = 2004,
        IDC_HOME = 2005,
        IDC_ADDRESS = 2006,
        IDC_GO = 2007,
        IDC_NUMBERS = 2008,
        IDC_LOADING = 2009,
    };
    // The highlighting timer.
    static constexpr UINT_PTR IDT_NUMBERS = 21;

    explicit CWebBrows(QWidget* parent = nullptr);
    ~CWebBrows() override;

    // Navigates to the address; an empty address does nothing.
    void NavigateToURL(const QString& address);
    // The address last asked for (by the main window, the toolbar or a page).
    QString CurrentAddress() const { return m_address; }
    // Runs the highlighting script once on the page shown.
    void GetDocNumbers();
    void LoadTheme();

    // The toolbar.
    void OnBack();
    void OnForward();
    void OnGo();
    void OnHome();
    void OnRefresh();
    void OnStop();
    void OnNumbers();
    bool NumbersOn() const;

    // The page view's events: true cancels the navigation.
    bool OnBeforeNavigate2(const QUrl& url, WebNavigationKind kind, bool mainFrame);
    void OnDocumentComplete(bool ok) override;
    // Dials the number of a "tel:" link: held calls first, on the selected account.
    void DialTelLink(const QString& number);

    void OnTimer(UINT_PTR id) override;
    // Enter in the address box goes; every other key but the main keyboard's
    // Enter goes to the main window's keyboard layer.
    BOOL PreTranslateMessage(QKeyEvent* key) override;

    // The page view; null until the tab was first shown, or when the browser
    // module could not be loaded (Notice() then says so).
    WebBrowserControl* Browser() const { return m_browser.get(); }
    QString Notice() const;
    QLineEdit* AddressBox() const { return m_addressBox; }
    CPictureEx* LoadingPicture() const { return m_loading; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Escape leaves the tab where it is and hands the keyboard to the main window.
    void OnCancel() override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool OnBeforeNavigate(const QUrl& url, WebNavigationKind kind, bool mainFrame) override
    {
        return OnBeforeNavigate2(url, kind, mainFrame);
    }
    void ReadSettings(QString& tabEnabled, QString& autoNumbers);
    // Loads the browser module and makes the page view, once.
    bool CreateBrowser();
    void Navigate(const QString& address);
    void ShowLoading(bool show);
    void Layout(int width, int height);

    std::unique_ptr<WebBrowserControl> m_browser;
    bool m_browserTried = false;
    std::optional<QString> m_pending; // the navigation waiting for the page view
    QString m_address;

    CPictureEx* m_loading = nullptr;
    QLabel* m_notice = nullptr;
    QLineEdit* m_addressBox = nullptr;
    CGdipButton* m_back = nullptr;
    CGdipButton* m_forward = nullptr;
    CGdipButton* m_refresh = nullptr;
    CGdipButton* m_go = nullptr;
    CGdipButton* m_stop = nullptr;
    CGdipButton* m_home = nullptr;
    CGdipButton* m_numbers = nullptr;
    QColor m_background;
    QFont m_addressFont;
};
