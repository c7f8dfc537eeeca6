// CTarnixDlg: the console's one main window. Its initialisation prepares what
// needs no other window (databases, settings, translations, skin, title,
// system menu, provisioning) and arms IDT_STARTUP; the start-up timer creates
// the child windows and starts the engines, IDT_PRESENCE_START starts presence
// monitoring, and closing the window shuts everything down in a fixed order and
// saves what must survive to the next start.
#pragma once

#include "platform/CDialog.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <functional>
#include <unordered_map>

class CGdipButton;
class QPaintDevice;
class QRect;
class CGdipLine;
class CWebBrows;
struct DRAWITEMSTRUCT;
class cContact;
class cLastCall;
class LogRuntime;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QPoint;
class QEvent;
class QKeyEvent;

// Views of the right-hand area.
enum ConsoleView { VIEW_PHONE = 0, VIEW_BLF = 1, VIEW_CONTACT = 2, VIEW_RECENT = 3, VIEW_BROWSER = 4 };

// Control ids of the main window.
enum MainControlId {
    IDC_KEY_0 = 1006, // keypad 0..9 are 1006..1015
    IDC_KEY_STAR = 1016,
    IDC_KEY_HASH = 1017,
    IDC_DIAL_EDIT = 1018,
    IDC_DIAL = 1019,
    IDC_DELETE_DIGIT = 1020,
    IDC_FORWARD_INDICATOR = 1021,
    IDC_HELP = 1022,
    IDC_MIC_MUTE = 1023,
    IDC_SPK_MUTE = 1024,
    IDC_MIC_SLIDER = 1025,
    IDC_SPK_SLIDER = 1026,
    IDC_RNG_SLIDER = 1028,
    IDC_RNG_MUTE = 1029,
    IDC_LOGO = 2025,
    IDC_LOG_ENABLE = 2026,
    IDC_TESTER = 2027,
    IDC_SHOW_RIGHT_PANEL = 2028,
    IDC_DEVICE_HAND = 2063,
    IDC_DEVICE_HEAD = 2100,
    IDC_DEVICE_HANDSFREE = 2101,
    IDC_DTMF = 2155,
    IDC_CONFIGURATION = 2156,
    IDC_GENERAL_NOTE = 3177,
    IDC_CALL_NOTE = 3178,
    IDC_CALLCENTER_TEXT = 3179,
    IDC_RECENT_NOTE = 3203,
};

class CTarnixDlg : public CDialog {
    Q_OBJECT
public:
    explicit CTarnixDlg(QWidget* parent = nullptr);
    ~CTarnixDlg() override;

    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    LRESULT OnSipEvent(WPARAM wParam, LPARAM lParam);
    // WM_HOOK_STATE (wParam 1 off hook, 0 on hook), WM_HOOK_TOGGLE and
    // WM_JABRA_EVENT (lParam a JabraEventRecord this window deletes).
    LRESULT OnHookState(WPARAM wParam, LPARAM lParam);
    LRESULT OnHookToggle(WPARAM wParam, LPARAM lParam);
    LRESULT OnJabraEvent(WPARAM wParam, LPARAM lParam);
    // A control of this window by its id, as CWnd::GetDlgItem finds it,
    // remembered once found: a walk through the window's controls and child
    // windows for every control a call event touches, asking each widget its
    // id, cost every event real time.
    QWidget* GetDlgItem(int id) const;

    void BringToFront();
    bool IsCompact() const;
    void SizeToScreen();
    // The limits of the operator's resizing for a window placed at a size.
    void ApplySizeLimits(const QSize& placed);
    void OnToggleRightPanel();
    void OnConfiguration();
    void OnAbout();
    void ShowLogWindow();

    // The operator status shown and reported (0..4).
    void SetOperatorStatus(int status);
    void WriteOperatorStatus(int status);

    // The start-up steps (timers IDT_STARTUP and IDT_PRESENCE_START).
    void StartupStep();
    void PresenceStep();

    // Views and layout.
    void ShowView(int view);
    void LayoutCurrentView();
    void LayoutPanel();
    void PlotCreateControl();
    void LoadTheme();

    // Lines.
    void ExecuteKeyCommand(const QString& command);
    void SuspendLineNote(int line);
    void ResetLine(int line);
    void RefreshLineDisplay(int line);
    void DrawLineNow(int line);
    void RepaintLineButton(int line);
    void RepaintTransferButton(int line);
    void CancelDialing();
    void UpdateDBSuspendedNotes(int line);
    // Writes the after-call notes whose write failed again; tells the
    // operator about each one given up. True while some are still waiting.
    bool RetryNoteWrites();
    void SetWritingNotesDefault();

    // ---- Audio controls (CTarnixDlgAudio.cpp) ----
    // The device buttons (0 Hand, 1 Head, 2 HandF): a disabled profile does
    // nothing; with dialTypedNumber and no call up, a number in the dial
    // edit is dialled.
    void OnDeviceButton(int deviceType, bool dialTypedNumber = true);
    // The start-up's device: the stored one, or an enabled one when it is not.
    void SelectStartupDevice();
    // WM_VSCROLL of a level slider at a position (0 top .. 100 bottom); the
    // level applies at once and is written when the move has ended.
    void OnVScroll(int sliderId, int position, bool moveEnded);
    void FlushLevelWrites();
    void OnMicButton();
    void OnSpeakerButton();
    void OnRingerButton();
    void OnDtmfButton();
    // The mute indicators.
    void SetMicMuted(bool muted);
    void SetSpeakerMuted(bool muted);
    void SetRingerMuted(bool muted);
    bool IsMicMuted() const { return m_micMuted; }
    bool IsSpeakerMuted() const { return m_speakerMuted; }
    bool IsRingerMuted() const { return m_ringerMuted; }
    QSlider* AudioSlider(int sliderId) const;

    // The background colour of the skin.
    QColor GetBackgroundColor() const { return m_backgroundColor; }
    QColor GetTextColor() const { return m_textColor; }

    // ---- The console's face: skin, lines panel, drawing, line actions ----
    // The skin's colours and tab font as Settings.INI gives them (zero before LoadTheme).
    void GetBackgroundColor(int& r, int& g, int& b) const;
    void GetBlfContainerColor(int& r, int& g, int& b) const;
    void GetContactColor(int& r, int& g, int& b) const;
    void GetContactTextColor(int& r, int& g, int& b) const;
    void GetTextColor(int& r, int& g, int& b) const;
    void GetTabFont(QString& face, int& size, int& r, int& g, int& b) const;
    void PlotCreateTab(bool show);
    void LayoutTabButtons(bool show);
    // Line and account actions.
    void OnLineClick(int line);
    void OnAccountClick(int account);
    void SelectAccount(int account);
    void UpdateAccountButton(int account);
    void PickDialingLine(int line);
    bool StartDialing();
    void DialFromEdit();
    void OnDeleteDigit();
    // A null number does nothing.
    void SetTransferTarget(const QString& number);
    void SetMessageWaiting(bool on);
    bool IsMessageWaiting() const;
    // Owner drawing: every image button is brought up to date before it paints.
    LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);
    void PrepareOwnerDraw(const DRAWITEMSTRUCT& item);
    // The buttons of the lines panel (null before PlotCreateControl).
    CGdipLine* LineButton(int line) const;
    CGdipLine* TransferButton(int line) const;
    CGdipLine* HangupButton(int line) const;
    CGdipLine* CardButton(int line) const;
    CGdipLine* AccountButton(int account) const;
    CGdipButton* TabButton(int tab) const;
    QLineEdit* DialEdit() const { return m_dialEdit; }
    // The picture the forward indicator shows.
    int ForwardPicture() const { return m_forwardPicture; }

    // ---- Keyboard layer, notes panel, call drag and caller card ----
    BOOL PreTranslateMessage(QKeyEvent* key) override;
    void InsertDialDigit(QChar digit);
    void OnDialEditChange();
    // Writes the dial edit (the caret at caret) and runs its change rule.
    void WriteDialEdit(const QString& text, int caret);
    void ShowNotesForLine(int line);
    void ShowRecentNote(const QString& text);
    void SelectRecentNote();
    QString GetRecentNote() const;
    void ClearRecentNote();
    QString GetNotePlaceholder() const;
    int GetNotesMode() const;
    void SetWritingNotesTimeout();
    void OpenCard(int line);
    void RefreshRecentTab();
    // The end of a drag at a point of the screen: what lies there gets the call.
    void DropCall(const QPoint& globalPoint);
    // IDT_DRAG_CALL: the drag starts once the mouse has moved far enough sideways.
    void OnDragCallTimer();
    // The window lost the mouse (another window or a box took it): a drag ends
    // without a drop.
    void OnCaptureChanged();

    // The version block of the program: ProductVersion when ProductName is
    // present, else empty.
    static QString ReadVersionBlock();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void BuildSystemMenu();
    void CheckAddressBook();
    void SaveOnClose();
    void CreateChildWindows();
    void BlinkForwardIndicator();
    void RetargetParkedCall(int line, std::int64_t now);
    void BlfRingTick(std::int64_t now);
    // The face.
    void CreateTemplateControls();
    void LoadButtonImages();
    void PlaceControl(int id, const QRect& rect);
    void ShowLineRow(int line, bool show);
    void DrawLineButton(int line, const QPaintDevice* dc);
    void DrawTransferButton(int line);
    void DrawHangupButton(int line);
    void DrawCardButton(int line);
    void DrawAccountButton(int account, const QPaintDevice* dc);
    void DrawTabButton(int tab, const QPaintDevice* dc);
    void DrawToggleButton(int id);
    void StopTones();
    void CancelTransferPreparation(int line);
    void OnTabButton(int tab);
    // The clicks of the lines panel, the tab row and the dial buttons; TRUE when taken.
    bool RouteLineCommand(WPARAM wParam);
    // The keyboard layer, the note edits and the call drag.
    bool RouteKeyAndNoteCommand(WPARAM wParam);
    void StepVolume(int delta, bool ctrl, bool shift);
    void CancelTransferByKey();
    void NextTab();
    bool MoveContactFocus(bool tabKey);
    void FocusListRow(QWidget* list, bool dialNumberFromRow);
    QString SelectedNumberOfFocusedList() const;
    void CreateNoteEdits();
    void WatchLineButton(QWidget* button);
    void OnNoteChange(int id);
    bool DialEditKeyPress(QKeyEvent* key);
    // Audio controls.
    bool RouteAudioCommand(WPARAM wParam);
    void ConnectAudioControls();
    void ApplyDeviceType(int deviceType);
    void MoveSlider(int sliderId, int level);
    int SliderLevel(int sliderId) const;
    void SetMuteIndicator(int buttonId, bool& flag, bool muted);

    QIcon m_icon;
    QColor m_backgroundColor{0x2B, 0x31, 0x3B};
    QColor m_textColor{0xF0, 0xF0, 0xF0};
    QFont m_fontLarge;
    QFont m_fontMedium;
    QFont m_fontSmall;
    QLineEdit* m_dialEdit = nullptr;
    QPlainTextEdit* m_generalNote = nullptr;
    QSlider* m_sliders[3] = {};
    int m_forwardPicture = 5;
    int m_rightPanelState = 0;
    bool m_clickGuard = false;
    bool m_micMuted = false;
    bool m_speakerMuted = false;
    bool m_ringerMuted = false;
    int m_levelWrites = 0; // level writes due when the slider move ends
    CGdipLine* m_lineButtons[16] = {};
    CGdipLine* m_transferButtons[16] = {};
    CGdipLine* m_hangupButtons[16] = {};
    CGdipLine* m_cardButtons[16] = {};
    CGdipLine* m_accountButtons[26] = {};
    CGdipButton* m_tabButtons[10] = {};
    mutable std::unordered_map<int, QPointer<QWidget>> m_controls;
};

// The main window and its handle (set by OnInitDialog).
extern CTarnixDlg* mainDialog;
// The product version as read from the version block (up to 255 characters).
extern QString productVersion;
// productVersion without blanks and with points for commas, or "1.0.0.0".
extern QString versionText;
extern int versionMajor, versionMinor, versionBuild, versionRevision;
extern QString windowTitle;
extern QString programFolder;
extern LogRuntime* logRuntime;
extern CWebBrows* browserTab;
extern cContact* contactTab;
extern cLastCall* recentTab;
extern int currentView;
extern int currentTab;
extern bool shutdownStarted;
extern bool windowPlaced;
extern int windowWidth, windowHeight;
extern int fullWindowWidth, fullWindowHeight, compactWindowWidth, compactWindowHeight;
extern bool messageWaiting;
// The lines panel's layout values (set by PlotCreateControl).
extern int viewAreaLeft, viewAreaTop, tabStripHeight, viewMinWidth;
extern bool noEnabledTab, linesReduced;
// Dialing: the line whose row holds the dial edit (-1 none) and the number last dialled.
extern int dialingLine;
extern QString lastDialledNumber;
// 0 no call up; 1 the keypad dials; 2 the keypad sends DTMF.
extern int keypadMode;

// The main window's mute buttons as the engine's audio indicators.
class AudioIndicators;
AudioIndicators& MainWindowAudioIndicators();

// Gives the window its size and position.
void RestoreMainWindow();
// True when some tab of the right-hand area is enabled.
bool AnyTabEnabled();
// Shows picture n (1, 2 message waiting; 3, 5 status) on the forward indicator.
void SetForwardIndicatorPicture(int picture);
