#include "console/CTarnixDlg.h"

#include "blf/cBLFContainer.h"
#include "blf/cBLFTab.h"
#include "configdlg/CConfigPWD.h"
#include "configdlg/CConfigRestart.h"
#include "configdlg/CLogin.h"
#include "configdlg/CconfigDlg.h"
#include "console/BenchTrace.h"
#include "console/CAbout.h"
#include "console/ForwardControl.h"
#include "console/LogRuntime.h"
#include "console/MainWindowServices.h"
#include "console/NotesPanel.h"
#include "console/ProvisioningAtStart.h"
#include "console/RecentNotesLink.h"
#include "console/RecentRefreshBatch.h"
#include "contacts/CWebBrows.h"
#include "contacts/cContact.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/DatabaseInit.h"
#include "foundation/LoadSettings.h"
#include "foundation/OperatorStatus.h"
#include "foundation/ProcessRules.h"
#include "foundation/SIPAccount.h"
#include "foundation/TextHelpers.h"
#include "foundation/TranslatedTexts.h"
#include "history/CConfigAM.h"
#include "history/cLastCall.h"
#include "platform/KeyboardLocks.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/WindowMessages.h"
#include "platform/audio/AudioModule.h"
#include "platform/sipsdk/PortSIP.h"
#include "platform/sipsdk/SdkWarmUp.h"
#include "presence/CSTApresenceAgent.h"
#include "presence/ManagerLink.h"
#include "presence/OperatorStatusStore.h"
#include "presence/SIPpresenceAgent.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/UsbDevices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QWheelEvent>
#include <QWindow>

#include <sqlite3.h>

#include <algorithm>
#include <array>

CTarnixDlg* mainDialog = nullptr;
QString productVersion;
QString versionText;
int versionMajor = 0, versionMinor = 0, versionBuild = 0, versionRevision = 0;
QString windowTitle;
QString programFolder;
LogRuntime* logRuntime = nullptr;
CWebBrows* browserTab = nullptr;
cContact* contactTab = nullptr;
cLastCall* recentTab = nullptr;
int currentView = VIEW_PHONE;
int currentTab = 0;
bool shutdownStarted = false;
bool windowPlaced = false;
int windowWidth = 1024, windowHeight = 720;
int fullWindowWidth = 1024, fullWindowHeight = 720, compactWindowWidth = 420, compactWindowHeight = 720;
bool messageWaiting = false;

namespace {
constexpr int kMainTemplate = 102;

// Messages posted to this window whose parameters it owns: freed when the
// window dies before it handled them.
void releaseSipEvent(WPARAM wParam, LPARAM) { PortSIP_delCallbackParameters(reinterpret_cast<SIPEventParams*>(wParam)); }
void releaseJabraEvent(WPARAM, LPARAM lParam) { delete reinterpret_cast<JabraEventRecord*>(lParam); }
} // namespace

QString CTarnixDlg::ReadVersionBlock()
{
    // The version block of this build: the product name and its version.
    const QString productName = QStringLiteral(QV_PRODUCT_NAME);
    if (productName.isEmpty())
        return QString();
    return QStringLiteral(QV_VERSION).left(255);
}

CTarnixDlg::CTarnixDlg(QWidget* parent) : CDialog(kMainTemplate, parent)
{
    m_icon = QIcon(QDir::current().filePath(QStringLiteral("icon/icon.ico")));
    OnMessage(WM_HOOK_STATE, [this](WPARAM w, LPARAM l) { return OnHookState(w, l); });
    OnMessage(WM_HOOK_TOGGLE, [this](WPARAM w, LPARAM l) { return OnHookToggle(w, l); });
    OnMessage(WM_JABRA_EVENT, [this](WPARAM w, LPARAM l) { return OnJabraEvent(w, l); });
    SetMessageRelease(WM_SIP_EVENT, releaseSipEvent);
    SetMessageRelease(WM_JABRA_EVENT, releaseJabraEvent);
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setModal(false);
    OnMessage(WM_SIP_EVENT, [this](WPARAM w, LPARAM l) { return OnSipEvent(w, l); });
    OnMessage(WM_REVERSE_LOOKUP, [](WPARAM w, LPARAM l) { return sipEngine.onReverseLookup(w, l); });
    CreateTemplateControls();
    ConnectAudioControls();
}

CTarnixDlg::~CTarnixDlg()
{
    if (mainDialog == this) {
        SetMainWindowServices(false);
        mainDialog = nullptr;
        mainWindowHandle = nullptr;
    }
    // The child windows die with this window.
    browserTab = nullptr;
    contactTab = nullptr;
    blfContainer = nullptr;
    blfTab = nullptr;
    recentTab = nullptr;
    logRuntime = nullptr;
}

BOOL CTarnixDlg::OnInitDialog()
{
    BenchTrace::StartupStep("init");
    // 1. The window starts minimised; everything else is prepared behind it.
    setWindowState(windowState() | Qt::WindowMinimized);
    mainDialog = this;

    // 2. Version and user agents.
    productVersion = ReadVersionBlock();
    versionText = productVersion;
    versionText.remove(QLatin1Char(' '));
    versionText.replace(QLatin1Char(','), QLatin1Char('.'));
    if (versionText.isEmpty())
        versionText = QStringLiteral("1.0.0.0");
    const QStringList parts = versionText.split(QLatin1Char('.'));
    int* numbers[4] = {&versionMajor, &versionMinor, &versionBuild, &versionRevision};
    for (int i = 0; i < 4; ++i)
        *numbers[i] = i < parts.size() ? parts[i].toInt() : 0;
    AppSettings.userAgent = QStringLiteral("qvm-%1").arg(versionText);
    AppSettings.presenceUserAgent = QStringLiteral("qvm-sa-%1").arg(versionText);

    // 3. Working folder, feature codes, address book.
    AppSettings.fwdActivationCode.clear();
    AppSettings.vmActivationCode.clear();
    AppSettings.DNDRemoteActivationCode.clear();
    AppSettings.DNDRemoteDeActivationCode.clear();
    AppSettings.FWDRemoteDeActivationCode.clear();
    AppSettings.VMRemoteDeActivationCode.clear();
    addressBookPath = DefaultAddressBookPath();

    // 4. Databases, settings, translations, skin.
    UpgradeDb(true);
    InitializeDb();
    LoadSettings(QStringLiteral("Config.sqlite"));
    LoadLanguageDb(QStringLiteral("Language.sqlite"));
    LoadTheme();

    // 5. The local address book must open.
    CheckAddressBook();
    BenchTrace::StartupStep("databases");

    // 6. Title.
    ::windowTitle.clear();
    if (AppSettings.ShowTitle) {
        ::windowTitle = TranslatedTexts.t_product_name;
        if (!productVersion.isEmpty())
            ::windowTitle += QStringLiteral(" - ") + versionText;
    }
    SetWindowText(::windowTitle);

    // 7. Keyboard locks: Num Lock on, so that the numeric pad dials.
    SetNumLock(true);
    SetScrollLock(AppSettings.AutoEnableKeyboard != 0);

    // 8. Fonts.
    m_fontLarge = QFont(QStringLiteral("Verdana"));
    m_fontLarge.setPointSize(24);
    m_fontMedium = QFont(QStringLiteral("Verdana"));
    m_fontMedium.setPointSize(12);
    m_fontSmall = QFont(QStringLiteral("Verdana"));
    m_fontSmall.setPointSize(8);

    // 9. Notes.
    SetWritingNotesDefault();

    // 10-11. Icon and handle.
    setWindowIcon(m_icon);
    mainWindowHandle = GetSafeHwnd();
    SetMainWindowServices(true);

    // 12. System menu.
    BuildSystemMenu();

    // 13. Sliders.
    for (QSlider* s : m_sliders) {
        if (s) {
            s->setRange(0, 100);
            s->setTickInterval(10);
        }
    }

    // 14. Program folder.
    programFolder = QCoreApplication::applicationDirPath();

    // 15. Provisioning.
    if (AppSettings.AP_ServerURL.length() > 8) {
        AutoProvision();
    }

    // 16. No enabled tab: the right-panel button shows its disabled look.
    if (!AnyTabEnabled())
        m_rightPanelState = 2;

    // 17. Top-most.
    if (AppSettings.TopMost) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        raise();
        activateWindow();
    }

    // 18. The start-up step follows from the message loop. Until then the
    // window has nothing to do: the SIP engine's library loads and its first
    // instance is prepared for meanwhile, on a thread of its own. Not earlier:
    // loading the library holds the dynamic loader, which every new thread and
    // every library the window would load meanwhile waits for, and its page
    // faults slow the window's own work. The sound module (Qt Multimedia,
    // the sound server's and the sound cards' libraries), which the start-up
    // step's first sound call needs, loads on a thread of its own meanwhile.
    SdkWarmUp::begin();
    AudioModule::beginLoad();
    SetTimer(IDT_STARTUP, 100);
    return TRUE;
}

void CTarnixDlg::CheckAddressBook()
{
    if (AppSettings.Contact_dbType != DbTypeLocal)
        return;
    // Opened for reading: a missing file is not created.
    const auto opens = [](const QString& path) {
        if (!FileExists(path))
            return false;
        CSQLiteDB db;
        const bool ok = db.open(path) != 0;
        db.close();
        return ok;
    };
    if (opens(addressBookPath))
        return;
    addressBookPath = DefaultAddressBookPath();
    if (opens(addressBookPath))
        MessageBox(GetSafeHwnd(), QStringLiteral("Error occurred loading Address Book, Use default pathname\n"),
                   QStringLiteral("Warning"), MB_OK | MB_ICONERROR);
    else
        MessageBox(GetSafeHwnd(), QStringLiteral("Error occurred loading Address Book\n"), QStringLiteral("Error"),
                   MB_OK | MB_ICONERROR);
}

void CTarnixDlg::BuildSystemMenu()
{
    // The window manager owns the real system menu; the same entries are the
    // window's context menu, and post their commands back to the window.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto addEntry = [this](const QString& text, int id) {
        auto* action = new QAction(text, this);
        connect(action, &QAction::triggered, this, [this, id] { PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); });
        addAction(action);
    };
    addEntry(TranslatedTexts.t_configuration, IDC_CONFIGURATION);
    if (AppSettings.AM_Mode != 0)
        addEntry(QStringLiteral("Answering Machine"), CConfigAM::IDM_CONFIGURE_AM);
    if (AppSettings.APPLogMenuShow)
        addEntry(QStringLiteral("Log"), IDC_LOG_ENABLE);
    if (AppSettings.AppTesterShow)
        addEntry(QStringLiteral("Tester"), IDC_TESTER);
    addEntry(TranslatedTexts.t_about, IDC_HELP);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
}

BOOL CTarnixDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CDialog::OnCommand(wParam, lParam))
        return TRUE;
    if (RouteLineCommand(wParam))
        return TRUE;
    if (RouteKeyAndNoteCommand(wParam))
        return TRUE;
    if (RouteAudioCommand(wParam))
        return TRUE;
    switch (LOWORD(wParam)) {
    case IDC_HELP:
        OnAbout();
        return TRUE;
    case IDC_LOG_ENABLE:
        ShowLogWindow();
        return TRUE;
    case IDC_TESTER:
        // No tester window exists in this console.
        return TRUE;
    case IDC_CONFIGURATION:
        OnConfiguration();
        return TRUE;
    case IDC_FORWARD_INDICATOR:
        OnBnClickedFwd(this);
        return TRUE;
    case CConfigAM::IDM_CONFIGURE_AM:
        OpenAnsweringMachineConfig(this);
        return TRUE;
    case IDC_SHOW_RIGHT_PANEL:
        OnToggleRightPanel();
        return TRUE;
    case IDC_DEVICE_HAND:
        OnDeviceButton(0);
        return TRUE;
    case IDC_DEVICE_HEAD:
        OnDeviceButton(1);
        return TRUE;
    case IDC_DEVICE_HANDSFREE:
        OnDeviceButton(2);
        return TRUE;
    default:
        return FALSE;
    }
}

void CTarnixDlg::CreateChildWindows()
{
    browserTab = new CWebBrows(this);
    browserTab->Create();
    contactTab = new cContact(this);
    contactTab->Create();
    blfContainer = new cBLFContainer(this);
    blfContainer->Create();
    blfTab = new cBLFTab(this);
    blfTab->Create();
    recentTab = new cLastCall(this);
    recentTab->Create();
    InstallRecentNotesLink(*this, *recentTab);
    // Owned by the main window, so it takes input while the main window runs
    // modally, and goes with it.
    logRuntime = new LogRuntime(this, AppSettings.APPLogOnStart != 0, AppSettings.APPLogMaxEntries);
    logRuntime->Create();
}

void CTarnixDlg::StartupStep()
{
    // Nothing starts once the shutdown has begun.
    if (shutdownStarted)
        return;

    BenchTrace::StartupStep("startup");
    // 1. Child windows.
    CreateChildWindows();

    // 2. Account, line and tab buttons.
    PlotCreateControl();

    // 3. First view.
    int view = VIEW_PHONE;
    int tab = -1;
    if (tabBlfEnabled) {
        view = VIEW_BLF;
        tab = 0;
    } else if (tabContactEnabled) {
        view = VIEW_CONTACT;
        tab = 1;
    } else if (tabRecentEnabled) {
        view = VIEW_RECENT;
        tab = 2;
    } else if (tabBrowserEnabled) {
        view = VIEW_BROWSER;
        tab = 3;
    }
    if (tab >= 0) {
        currentTab = tab;
        tabEntries[tab].Active = 1;
    }
    ShowView(view);

    // 4. Call-centre manager link.
    if (AppSettings.KR_TCP_Manager) {
        StartManagerClientThread(GetSafeHwnd());
    } else if (AppSettings.KR_UDP_Manager) {
        StartManagerThread(GetSafeHwnd());
    }

    // 5. Operator login.
    if (AppSettings.DoLoginAtStartup) {
        CLogin login(this);
        const int answer = login.DoModal();
        if (shutdownStarted)
            return; // the window closed while the login was open
        if (answer != IDOK) {
            PostMessage(WM_CLOSE);
            return;
        }
    }

    // 6. The SIP engine (it starts nothing once the shutdown has begun, also
    // when a box of its own was open meanwhile).
    sipEngine.initSIPStack();
    BenchTrace::StartupStep("sip");
    const SdkWarmUp::FirstUse warmUp = SdkWarmUp::firstUse();
    if (warmUp.found != SdkWarmUp::Found::NotBegun)
        BenchTrace::StartupStep(warmUp.found == SdkWarmUp::Found::Ready ? "sip-prepared" : "sip-prepared-late",
                                static_cast<int>(warmUp.waited.count()));
    if (shutdownStarted)
        return;

    // 7-8. USB phone kit, handsets and headsets.
    if (SelectEutecticsAudioDevice())
        LoadEusbModules();
    if (StartUsbHidDevices())
        AppLog(QStringLiteral("USB Handset"), QStringLiteral("Loaded USB driver"));

    // 9. Audio device.
    SelectStartupDevice();
    for (QSlider* s : m_sliders)
        if (s)
            s->update();

    // 10. Lines.
    for (int line = 0; line < AppSettings.MaxLineButton && line < MAX_LINES; ++line)
        ResetLine(line);

    // 11-12. Placement and show.
    RestoreMainWindow();
    const bool wasVisible = isVisible() && !isMinimized();
    if (AppSettings.ScreenMode == 0)
        showMaximized();
    else
        showNormal();
    if (!wasVisible && !isVisible())
        AppLog(QStringLiteral("StartupStep"), QStringLiteral("Failed to maximize Main Window"));
    BenchTrace::StartupStep("shown");

    // 13. Operator status, then presence.
    SetOperatorStatus(operatorStatus);
    SetTimer(IDT_PRESENCE_START, CSTA_POLLING_PERIOD_MS);
}

void CTarnixDlg::PresenceStep()
{
    if (shutdownStarted)
        return;
    AppLog(QStringLiteral("SIPpresenceAgentInit"),
           sipPresenceAgent.Init() ? QStringLiteral("OK") : QStringLiteral("FAILED"));
    AppLog(QStringLiteral("CSTApresenceAgentInit"),
           cstaPresenceAgent.Init() ? QStringLiteral("OK") : QStringLiteral("FAILED"));
    if (cstaPresenceAgent.HasConnections())
        SetTimer(IDT_CSTA_POLL, CSTA_POLLING_PERIOD_MS);
}

void CTarnixDlg::OnClose()
{
    // 1. Once only: a second close during the shutdown is ignored.
    if (shutdownStarted)
        return;
    shutdownStarted = true;
    // A box, a login or the About box still open above this window is
    // closed first: nothing waits for the operator any more.
    EndModalLoopsAbove(this);

    // 2-5. Presence, operator status, accounts. Each step is harmless when its
    // component never started.
    if (cstaPresenceAgent.IsStarted())
        cstaPresenceAgent.Close();
    WriteOperatorStatus(2);
    // A remote store gets the closed status before the program ends.
    operatorStatusStore.finish(6000);
    sipEngine.clearAllAccounts();
    if (sipPresenceAgent.IsStarted())
        sipPresenceAgent.Close();
    StopManagerLink();
    StopUsbDevices();

    // 6-7. What must survive to the next start.
    SaveOnClose();
    EndDialog(IDCANCEL);
}

void CTarnixDlg::SaveOnClose()
{
    CSQLiteDB db;
    if (!db.open(QStringLiteral("Config.sqlite"))) {
        db.reportWriteFault(db.getLastResult());
        db.close();
        return;
    }
    const auto run = [&db](const QString& sql, const QVariantList& values, const QString& failure) {
        if (!db.prepare(sql)) {
            db.finalize();
            AppLog(QStringLiteral("OnClose"), failure);
            db.reportWriteFault(db.getLastResult());
            return;
        }
        db.bind(values);
        const int rc = sqlite3_step(db.getStmt());
        if (rc != SQLITE_DONE) {
            AppLog(QStringLiteral("OnClose"), failure);
            db.reportWriteFault(rc);
        }
        db.finalize();
    };

    const QString note = m_generalNote ? m_generalNote->toPlainText() : QString();
    if (m_generalNote && note != notePlaceholder)
        run(QStringLiteral("UPDATE Notes SET SavedNote = ?"), {note}, QStringLiteral("Exec Notes not completed"));
    else
        run(QStringLiteral("UPDATE Notes SET SavedNote = NULL"), {}, QStringLiteral("Exec Notes not completed"));
    run(QStringLiteral("UPDATE Audio SET SelectedStart = 0"), {},
        QStringLiteral("Reset Last Used Audio Device db not completed"));
    run(QStringLiteral("UPDATE Audio SET SelectedStart = 1 WHERE Type = ?"), {audioDeviceType},
        QStringLiteral("Saving Last Used Audio Device db not completed"));
    if (blfGridChanged) {
        for (int i = 0; i < blfRuntimeCount; ++i) {
            const blf_t& e = BlfRuntimeTable[i];
            if (!BlfEntryHasTableRow(e))
                continue; // provisioned entries have no row
            db.execute(QStringLiteral("UPDATE BLF SET GridPosX = ?, GridPosY = ? WHERE ID = ?"),
                       {e.GridPosX, e.GridPosY, e.ID});
        }
    }
    db.close();
}

QWidget* CTarnixDlg::GetDlgItem(int id) const
{
    // A remembered control still counts while it lives inside this window
    // with the same id; otherwise the window is searched again.
    if (const auto it = m_controls.find(id); it != m_controls.end()) {
        QWidget* w = it->second.data();
        if (w && ::GetDlgCtrlID(w) == id && isAncestorOf(w))
            return w;
        m_controls.erase(it);
    }
    QWidget* w = CWnd::GetDlgItem(id);
    if (w)
        m_controls.emplace(id, w);
    return w;
}

LRESULT CTarnixDlg::OnSipEvent(WPARAM wParam, LPARAM lParam)
{
    std::array<int, MAX_LINES> before{};
    for (int line = 0; line < MAX_LINES; ++line)
        before[line] = sipLines[line].state;
    bool handled = false;
    {
        RecentRefreshBatch batch;
        handled = sipEngine.parseSIPEvent(reinterpret_cast<SIPEventParams*>(wParam), static_cast<int>(lParam));
    }
    // A line that has just begun to ring is drawn with the next paint, not
    // only at the ring-refresh tick; the tick still redraws it as before.
    for (int line = 0; line < MAX_LINES; ++line) {
        const int state = sipLines[line].state;
        if (state != before[line] && (state == LINE_ALERT_IN || state == LINE_ALERT_OUT))
            RepaintLineButton(line);
    }
    return handled ? 1 : 0;
}

namespace {
QRect screenArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (AppSettings.ScreenMode == 1) {
        area.setWidth(std::max(area.width(), AppSettings.ScreenWidth));
        area.setHeight(std::max(area.height(), AppSettings.ScreenHeight));
    }
    return area;
}
} // namespace

void RestoreMainWindow()
{
    CTarnixDlg* dlg = mainDialog;
    if (!dlg)
        return;
    const QRect area = screenArea();
    int x = 0, y = 0;
    if (!windowPlaced) {
        x = (area.width() - windowWidth) / 2;
        y = (area.height() - windowHeight) / 2;
        windowPlaced = true;
    } else {
        // The corner the window was given, not its frame's: a decorated
        // window would otherwise creep by its frame at every placement.
        x = dlg->geometry().x();
        y = dlg->geometry().y();
    }
    dlg->BringToFront();
    if (x < 0 || y < 0) {
        dlg->SizeToScreen();
        AppLog(QStringLiteral("RestoreMainWindow"), QStringLiteral("Impossible to draw the main Window"));
        return;
    }
    const QSize size(windowWidth, windowHeight);
    dlg->ApplySizeLimits(size);
    dlg->setGeometry(QRect(QPoint(x, y), size));
    dlg->update();
}

void CTarnixDlg::SizeToScreen()
{
    const QRect area = screenArea();
    const QSize size(area.width(), AppSettings.HideNoteEnabled ? compactWindowHeight : area.height());
    ApplySizeLimits(size);
    setGeometry(QRect(QPoint(0, 0), size));
}

void CTarnixDlg::ApplySizeLimits(const QSize& placed)
{
    // The operator cannot make the window smaller than the size it is given
    // (nor than the screen it was fitted to), nor wider when the right-hand
    // area is hidden or there is none. The limits change before the window
    // does: the window system keeps a new size within the old limits.
    const QSize minimum = placed.boundedTo(QSize(windowWidth, windowHeight));
    setMaximumWidth(QWIDGETSIZE_MAX);
    setMinimumSize(minimum);
    if (!AnyTabEnabled() || IsCompact())
        setMaximumWidth(placed.width());
}

void CTarnixDlg::BringToFront()
{
    if (isMinimized()) {
        showNormal();
        if (m_dialEdit) {
            m_dialEdit->setFocus();
            m_dialEdit->selectAll();
        }
    }
    if (isActiveWindow())
        return;
    raise();
    activateWindow();
    if (m_dialEdit) {
        m_dialEdit->setFocus();
        m_dialEdit->selectAll();
    }
}

bool CTarnixDlg::IsCompact() const { return m_rightPanelState == 1; }

void CTarnixDlg::OnToggleRightPanel()
{
    if (m_rightPanelState == 2)
        return;
    m_rightPanelState = m_rightPanelState == 0 ? 1 : 0;
    if (QWidget* b = GetDlgItem(IDC_SHOW_RIGHT_PANEL))
        b->update();
    ShowView(currentView);
    if (windowPlaced)
        RestoreMainWindow();
}

void CTarnixDlg::OnConfiguration()
{
    CConfigPWD pwd(this);
    if (pwd.DoModal() != IDOK)
        return;
    {
        CconfigDlg config(this);
        config.DoModal();
    }
    if (restartRequested && RestartApplication())
        PostMessage(WM_CLOSE);
}

void CTarnixDlg::OnAbout()
{
    CAbout about(this);
    about.DoModal();
}

void CTarnixDlg::ShowLogWindow()
{
    if (logRuntime) {
        logRuntime->showNormal();
        logRuntime->raise();
    }
}

void CTarnixDlg::resizeEvent(QResizeEvent* e)
{
    CDialog::resizeEvent(e);
    LayoutPanel();
    LayoutCurrentView();
    // A fixed-size screen layout: a restored window takes its size back.
    static bool restoring = false;
    if (AppSettings.ScreenMode == 1 && windowState() == Qt::WindowNoState && windowPlaced && !restoring &&
        size() != QSize(windowWidth, windowHeight)) {
        restoring = true;
        RestoreMainWindow();
        restoring = false;
    }
    if (browserTab)
        browserTab->repaint();
}

void CTarnixDlg::wheelEvent(QWheelEvent* e)
{
    if (blfContainer) {
        const int delta = e->angleDelta().y();
        if (delta < 0)
            blfContainer->NextPage();
        else if (delta > 0)
            blfContainer->PreviousPage();
    }
    CDialog::wheelEvent(e);
}
