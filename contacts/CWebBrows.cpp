/*
 * Joins a toolbar, a page view from a loadable module and the phone engine. Addresses to open pass
 * through Navigate, which keeps the latest one until showEvent has brought up a page view. The
 * view reports back through two events: OnBeforeNavigate2 either cancels a "tel:" navigation and
 * may dial it, or takes over the address and shows the loading picture; OnDocumentComplete hides
 * the picture and restarts highlighting. The state of the numbers button decides whether the timer
 * keeps rerunning the highlighting script. OnInitDialog has to come first, since it reads the
 * settings and creates the controls.
 */
#include "contacts/CWebBrows.h"

#include "contacts/BrowserNumberScript.h"
#include "contacts/BrowserTelLink.h"
#include "controls/CGdipButton.h"
#include "controls/CPictureEx.h"
#include "controls/CThemeFiles.h"
#include "controls/ConsoleHost.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/IniFile.h"
#include "foundation/TextHelpers.h"
#include "platform/WebBrowserModule.h"
#include "sipengine/CallControl.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <sqlite3.h>

// Used twice: GetDocNumbers builds the page script from it and OnBeforeNavigate2 hands it to the
// "tel:" check. It stays as it was when the database or its row is missing.
std::string browserRegExp;
int telLinkBackColor[3] = {0, 0, 0};
int telLinkTextColor[3] = {0, 0, 0};

namespace {

const QString kConfigDb = QStringLiteral("Config.sqlite");
// The first two limits count characters of copied text; kRegExpMax counts bytes, because the
// pattern is kept undecoded.
constexpr int kBrowserUrlMax = 1023;
constexpr int kFlagMax = 15;
constexpr int kRegExpMax = 255;

// The second column of a Settings or Tab row, at most max characters; false
// when there is no row.
bool secondColumn(CSQLiteDB& db, const QString& sql, int max, QString& value)
{
    bool found = false;
    if (db.prepare(sql) && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
        CSQLiteDB::copyText(value, sqlite3_column_text(db.getStmt(), 1), max);
        found = true;
    }
    // Runs on every path, so the next statement can be prepared on the same db object.
    db.finalize();
    return found;
}

} // namespace

CWebBrows::CWebBrows(QWidget* parent) : CDialog(153, parent)
{
    // Makes the dialog a plain child widget inside its parent instead of a window of its own.
    setWindowFlags(Qt::Widget);
    // Without this the Window colour that LoadTheme puts in the palette would not be painted
    // behind the toolbar.
    setAutoFillBackground(true);
}

// The page view goes first: it reports to this tab while it lives.
CWebBrows::~CWebBrows() { m_browser.reset(); }

// ---- Initialisation ----

void CWebBrows::ReadSettings(QString& tabEnabled, QString& autoNumbers)
{
    // When the database does not open, BrowserURL and the pattern keep their values and both flags
    // stay empty, which OnInitDialog takes as "not enabled".
    CSQLiteDB db;
    if (!db.open(kConfigDb))
        return;
    QString url;
    if (secondColumn(db, QStringLiteral("SELECT Name, Val FROM Settings WHERE Name = 'BrowserURL'"), kBrowserUrlMax,
                     url))
        AppSettings.BrowserURL = url;
    secondColumn(db, QStringLiteral("SELECT Name, Enabled FROM Tab WHERE Name = 'Browser'"), kFlagMax, tabEnabled);
    secondColumn(db, QStringLiteral("SELECT Name, Val FROM Settings WHERE Name = 'AutoEnableBrowserNumbers'"), kFlagMax,
                 autoNumbers);
    if (db.prepare(QStringLiteral("SELECT Name, Val FROM Settings WHERE Name = 'BrowserRegExp'")) &&
        sqlite3_step(db.getStmt()) == SQLITE_ROW) {
        // Read as a blob to get the stored bytes without a text conversion. The size is asked for
        // after the pointer, so that it belongs to the value just fetched. A NULL value gives an
        // empty pattern.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(db.getStmt(), 1));
        const int size = std::min(sqlite3_column_bytes(db.getStmt(), 1), kRegExpMax);
        browserRegExp.assign(bytes ? bytes : "", bytes ? size : 0);
    }
    db.finalize();
    db.close();
}

// The order matters: the settings come before OnHome, which uses BrowserURL; the background colour
// before LoadTheme, which paints with it; and LoadTheme before OnNumbers, which needs the numbers
// button.
BOOL CWebBrows::OnInitDialog()
{
    QString tabEnabled, autoNumbers;
    ReadSettings(tabEnabled, autoNumbers);

    int r = 0, g = 0, b = 0;
    consoleHost().GetBackgroundColor(r, g, b);
    m_background = QColor(r, g, b);
    LoadTheme();
    CDialog::OnInitDialog();

    // Created before the address box and the loading picture: Layout takes those two as the sign
    // that all controls exist and then uses the notice without a check.
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->hide();

    m_addressBox = new QLineEdit(this);
    ::SetDlgCtrlID(m_addressBox, IDC_ADDRESS);
    QPalette white = m_addressBox->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_addressBox->setPalette(white);

    m_loading = new CPictureEx(this, IDC_LOADING);

    // There is no page view yet, so OnHome only leaves the home address pending for CreateBrowser.
    // OnNumbers likewise just switches the button on and starts the timer.
    if (tabEnabled == QLatin1String("1"))
        OnHome();
    if (autoNumbers == QLatin1String("1"))
        OnNumbers();

    CThemeFiles files;
    files.CurrentFolder();
    if (m_loading->LoadFromFile(files.FilePath(QStringLiteral("images/Loading.gif")))) {
        m_loading->SetBackColor(m_background);
        m_loading->Display();
    } else {
        AppLog(QStringLiteral("OnInitDialog"), QStringLiteral("File Not Found: Loading.gif"));
    }

    m_addressFont = QFont(QStringLiteral("Verdana"));
    m_addressFont.setPointSize(8);
    m_addressBox->setFont(m_addressFont);
    ShowLoading(false);
    Layout(width(), height());
    return TRUE;
}

// Can be called again for another theme: buttons and their handlers are made on the first call
// only, while images and link colours are reloaded each time. New link colours reach a page with
// the next run of GetDocNumbers.
void CWebBrows::LoadTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, m_background);
    setPalette(p);

    CThemeFiles files;
    files.CurrentFolder();
    const auto button = [this, &files](CGdipButton*& b, int id, const QString& image, void (CWebBrows::*handler)()) {
        if (!b) {
            b = new CGdipButton(this, id);
            OnCommandId(id, [this, handler] { (this->*handler)(); });
        }
        if (!b->LoadMainImage(files.ImagePath(image)))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + image);
        b->SetBackColor(m_background.red(), m_background.green(), m_background.blue());
    };
    button(m_back, IDC_BACK, QStringLiteral("BrowserPREVIOUS"), &CWebBrows::OnBack);
    button(m_forward, IDC_FORWARD, QStringLiteral("BrowserNEXT"), &CWebBrows::OnForward);
    button(m_go, IDC_GO, QStringLiteral("BrowserOK"), &CWebBrows::OnGo);
    button(m_stop, IDC_STOP, QStringLiteral("BrowserSTOP"), &CWebBrows::OnStop);
    button(m_refresh, IDC_REFRESH, QStringLiteral("BrowserREFRESH"), &CWebBrows::OnRefresh);
    button(m_home, IDC_HOME, QStringLiteral("BrowserHOME"), &CWebBrows::OnHome);
    button(m_numbers, IDC_NUMBERS, QStringLiteral("BrowserNUMBER_OFF"), &CWebBrows::OnNumbers);
    if (!m_numbers->LoadAlternateImage(files.ImagePath(QStringLiteral("BrowserNUMBER_ON"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: BrowserNUMBER_ON"));

    // The encoded path is held in a local because constData() has to stay valid through all the
    // reads below.
    const QByteArray ini = QFile::encodeName(CThemeFiles::FindFile(files.GetFolder() + QStringLiteral("Settings.INI")));
    const char* keys[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        telLinkBackColor[i] = IniGetLong("BROWSER_TEL_BGK", keys[i], 0, ini.constData());
        telLinkTextColor[i] = IniGetLong("BROWSER_TEL_FONT", keys[i], 0, ini.constData());
    }
}

// ---- The page view ----

bool CWebBrows::CreateBrowser()
{
    if (m_browser)
        return true;
    if (m_browserTried)
        return false;
    // Set before the attempt, so a module that failed to load is not tried again each time the tab
    // is shown.
    m_browserTried = true;
    QString why;
    WebBrowserFactory* factory = WebBrowserModule::Factory(&why);
    if (!factory) {
        AppLog(QStringLiteral("CreateBrowser"), QStringLiteral("Browser module not loaded: ") + why);
        m_notice->setText(QStringLiteral("The web browser is not available: its module could not be loaded.\n") + why);
        m_notice->show();
        Layout(width(), height());
        return false;
    }
    m_browser.reset(factory->CreateControl(this, this));
    QWidget* view = m_browser->Widget();
    ::SetDlgCtrlID(view, IDC_BROWSER);
    // Gives the view its place before it becomes visible.
    Layout(width(), height());
    view->show();
    if (m_pending) {
        // Copied out before the reset, since Navigate takes a reference and the pending string is
        // gone by then. With m_browser set, the call now goes straight to the view.
        const QString address = *m_pending;
        m_pending.reset();
        Navigate(address);
    }
    return true;
}

// Uses isHidden() rather than visibility, so the text is also reported while the tab itself is not
// on screen.
QString CWebBrows::Notice() const { return m_notice && !m_notice->isHidden() ? m_notice->text() : QString(); }

void CWebBrows::Navigate(const QString& address)
{
    m_address = address;
    if (!m_browser) {
        // Only the latest address waits: a home page stored at start is replaced by an address
        // requested before the tab is first shown.
        m_pending = address;
        return;
    }
    // fromUserInput completes what an operator types, for example a bare host name without a
    // scheme. An empty address can arrive from OnHome when no home page is set and becomes an
    // empty URL.
    m_browser->Navigate(address.isEmpty() ? QUrl() : QUrl::fromUserInput(address));
}

void CWebBrows::NavigateToURL(const QString& address)
{
    if (address.isEmpty())
        return;
    Navigate(address);
}

// ---- The toolbar ----

void CWebBrows::OnBack()
{
    if (m_browser && m_browser->HasDocument())
        m_browser->Back();
}

void CWebBrows::OnForward()
{
    if (m_browser && m_browser->HasDocument())
        m_browser->Forward();
}

void CWebBrows::OnGo()
{
    const QString address = m_addressBox ? m_addressBox->text() : QString();
    if (!address.isEmpty())
        Navigate(address);
}

void CWebBrows::OnOK() { OnGo(); }

void CWebBrows::OnHome() { Navigate(AppSettings.BrowserURL); }

void CWebBrows::OnStop()
{
    if (m_browser && m_browser->HasDocument()) {
        m_browser->Stop();
        // Hides the picture that OnBeforeNavigate2 showed, without waiting for the view to report
        // the end of the load.
        ShowLoading(false);
    }
}

void CWebBrows::OnRefresh()
{
    // Starts the wait anew at 2 seconds, so the script does not run on a page that is just being
    // reloaded.
    if (NumbersOn()) {
        KillTimer(IDT_NUMBERS);
        SetTimer(IDT_NUMBERS, 2000);
    }
    if (m_browser && m_browser->HasDocument())
        m_browser->Refresh();
}

bool CWebBrows::NumbersOn() const { return m_numbers && m_numbers->GetState() != 0; }

void CWebBrows::OnNumbers()
{
    if (NumbersOn()) {
        // Switched off before OnRefresh, which would otherwise restart the timer. The reload
        // brings back the page without the links the script made; a timer still pending finds the
        // button off and ends in OnTimer.
        m_numbers->SetState(0);
        OnRefresh();
    } else {
        m_numbers->SetState(1);
        GetDocNumbers();
        SetTimer(IDT_NUMBERS, 1000);
    }
    m_numbers->update();
}

void CWebBrows::GetDocNumbers()
{
    if (!m_browser || !m_browser->HasDocument())
        return;
    const QString script = BuildNumberScript(AnsiToWide(browserRegExp), telLinkBackColor, telLinkTextColor);
    // The callback captures nothing of the tab, so it does not matter whether the tab still exists
    // when the answer arrives.
    m_browser->ExecScript(script, [](const QVariant& result) {
        if (!result.toBool())
            AppLog(QStringLiteral("GetDocNumbers"), QStringLiteral("Failed Retrieving telephon numbers from browser"));
    });
}

void CWebBrows::OnTimer(UINT_PTR id)
{
    // Each timer is stopped when it fires and set again only where wanted. Highlighting thus runs
    // when a page completes, 1 second later and then every 5 seconds, until the button is off or
    // the timer is stopped.
    KillTimer(id);
    if (id == IDT_NUMBERS && NumbersOn()) {
        GetDocNumbers();
        SetTimer(IDT_NUMBERS, 5000);
    }
    CDialog::OnTimer(id);
}

// ---- Navigation events ----

bool CWebBrows::OnBeforeNavigate2(const QUrl& url, WebNavigationKind kind, bool mainFrame)
{
    // A "tel:" address is cancelled here whether it is dialled, refused or waiting for the
    // script's answer, so the page stays where it is.
    const TelLinkDecision tel = DecideTelLink(url, kind, mainFrame, browserRegExp);
    if (tel.isTel) {
        KillTimer(IDT_NUMBERS);
        ShowLoading(false);
        if (!tel.refusal.isEmpty())
            AppLog(QStringLiteral("OnBeforeNavigate2"), tel.refusal);
        if (tel.dial && m_browser) {
            // The engine reports a redirect to a "tel:" address like the click
            // that led to it: the link the operator clicked, which has the
            // page's focus, must be this very address.
            const QString script =
                QStringLiteral("(function(){var e=document.activeElement;"
                               "return e&&(e.localName==='a'||e.localName==='area')?e.href:'';})()");
            // The answer may come after the tab is destroyed, hence the guarded pointer and the
            // copies of the address and number.
            QPointer<CWebBrows> self(this);
            m_browser->ExecScript(script, [self, url, number = tel.number](const QVariant& clicked) {
                if (!self)
                    return;
                // With no link focused the script returns an empty string, which differs from the
                // address, so nothing is dialled.
                if (QUrl(clicked.toString()) != url) {
                    AppLog(QStringLiteral("OnBeforeNavigate2"), QStringLiteral("Telephone link not clicked in the page"));
                    return;
                }
                self->DialTelLink(number);
            });
        }
        return true;
    }
    // What happens in the page's frames stays out of the toolbar.
    if (!mainFrame)
        return false;
    // Keeps the script off the page being left; OnDocumentComplete sets the timer again for the
    // new one.
    KillTimer(IDT_NUMBERS);
    m_address = url.toString();
    if (m_addressBox) {
        m_addressBox->setText(m_address);
        // With the whole text selected, typing replaces the address at once.
        m_addressBox->setFocus();
        m_addressBox->selectAll();
    }
    ShowLoading(true);
    return false;
}

void CWebBrows::DialTelLink(const QString& number)
{
    dialNumber = number;
    engineHost().setTransferTarget(number);
    // Holding comes before the new call, so that it applies to the calls already there and not to
    // the one being placed.
    sipHoldAll();
    sipCall(selectedAccount, number, CALL_MODE_WEB);
}

// The outcome of the load is not looked at: a failed page also hides the picture and gets the
// script.
void CWebBrows::OnDocumentComplete(bool)
{
    ShowLoading(false);
    if (NumbersOn()) {
        GetDocNumbers();
        SetTimer(IDT_NUMBERS, 1000);
    }
}

// ---- Window handling ----

void CWebBrows::ShowLoading(bool show)
{
    if (m_loading)
        m_loading->setVisible(show);
}

void CWebBrows::showEvent(QShowEvent* e)
{
    CDialog::showEvent(e);
    // Runs at every show, but CreateBrowser does its work once. While the tab is disabled, a
    // pending address goes on waiting.
    if (tabBrowserEnabled)
        CreateBrowser();
    if (m_addressBox)
        m_addressBox->setFocus();
}

void CWebBrows::resizeEvent(QResizeEvent* e)
{
    CDialog::resizeEvent(e);
    Layout(width(), height());
}

// Puts the page on top and the toolbar along the bottom, in cells the size of the back button's
// image. With 30 by 30 cells in a 600 by 400 tab, the page is 368 high and the toolbar starts at
// 370.
void CWebBrows::Layout(int width, int height)
{
    if (!m_addressBox || !m_loading)
        return;
    CThemeFiles files;
    files.CurrentFolder();
    const QRect cell = files.ImageRect(QStringLiteral("BrowserPREVIOUS"));
    const int w = cell.width(), h = cell.height();
    const QRect page(0, 0, width, std::max(0, height - (h + 2)));
    if (m_browser)
        m_browser->Widget()->setGeometry(page);
    m_notice->setGeometry(page);
    const int y = height - h;
    int x = w;
    // Places a control and moves x on by its clamped width, so in a narrow tab the address box
    // shrinks to 0 and the buttons still follow each other without overlapping.
    const auto place = [&x, y](QWidget* c, int cx, int cy, int dy = 0) {
        c->setGeometry(x, y + dy, std::max(0, cx), std::max(0, cy));
        x += std::max(0, cx);
    };
    place(m_back, w, h);
    place(m_forward, w, h);
    // Nine cells are set aside: an empty one at the left, seven buttons and the loading picture.
    // At width 600 with cells of 30 the box gets 330 and runs from 90 to 420; the buttons end at
    // 570 and the picture starts at 572.
    place(m_addressBox, width - 9 * w, h - 5, 1);
    place(m_go, w, h);
    place(m_stop, w, h);
    place(m_home, w, h);
    place(m_refresh, w, h);
    place(m_numbers, w, h);
    m_loading->setGeometry(x + 2, height - h + (h - 20) / 2, w, h);
    update();
}

BOOL CWebBrows::PreTranslateMessage(QKeyEvent* key)
{
    // Modifiers other than the keypad's are not looked at, so Shift+Enter is handled like Enter.
    // Key releases go to the main window's layer.
    if (key->type() == QEvent::KeyPress && key->key() == Qt::Key_Return &&
        !key->modifiers().testFlag(Qt::KeypadModifier)) {
        QWidget* focus = QApplication::focusWidget();
        if (m_addressBox && focus == m_addressBox) {
            OnGo();
            return TRUE;
        }
        // The page takes its own Enter (its forms and links).
        if (m_browser && focus && m_browser->Widget()->isAncestorOf(focus))
            return FALSE;
        // Elsewhere the dialog's handling: a focused button is pressed, else
        // Enter is OK, and OK is go.
        if (auto* button = qobject_cast<QAbstractButton*>(focus); button && isAncestorOf(button))
            button->click();
        else
            OnOK();
        return TRUE;
    }
    return consoleHost().PreTranslateMessage(key);
}

void CWebBrows::OnCancel() { consoleHost().FocusMainWindow(); }
