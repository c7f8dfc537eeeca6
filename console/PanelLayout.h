// PanelLayout: where every control of the main window's phone panel goes,
// computed from the pixel sizes of the theme images and the layout settings.
// Pure arithmetic: the main window creates the buttons and moves them to the
// rectangles computed here, so the rules can be checked without a window.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <map>

// Control ids of the buttons the lines panel creates at run time.
constexpr int IDC_LINE_BASE = 1300;     // + line
constexpr int IDC_ACCOUNT_BASE = 1350;  // + account
constexpr int IDC_TRANSFER_BASE = 1500; // + line
constexpr int IDC_HANGUP_BASE = 1600;   // + line
constexpr int IDC_CARD_BASE = 1700;     // + line
constexpr int IDC_TAB_BASE = 1900;      // + tab entry

// Sizes of the images the layout measures (0 x 0 when one cannot be read).
struct PanelImages {
    QSize lineReady{0, 0}, accountReady{0, 0}, transfer{0, 0}, hangup{0, 0}, openCard{0, 0};
    QSize key1{0, 0}, key4{0, 0}, key7{0, 0}, keyStar{0, 0};
    QSize handsetOn{0, 0}, dtmfOff{0, 0}, micOff{0, 0}, speakerOn{0, 0};
    QSize tabOff{0, 0}, tabSmallOff{0, 0};
    QSize logo{0, 0}; // ZAVLogo, or Logo when ZAVLogo has no width
};

struct PanelOptions {
    int maxLineButton = 8;
    int accountCount = 0;
    bool showPhone = true;
    bool showTab = true;
    int showLogo = 0;
    QVector<bool> tabEnabled; // one per loaded tab entry
    bool hideNoteEnabled = false;
    bool showNotes = true;
    int screenMode = 0;
    int screenWidth = 0, screenHeight = 0; // the settings
    int primaryScreenHeight = 0;           // pixels of the primary screen
    int sliderWidth = 0;
    int clientWidth = 0;
    bool compact = false; // right panel folded away
};

// The outcome of PlotCreateControl's computation.
struct PanelLayout {
    std::map<int, QRect> rects; // control id -> rectangle in client pixels
    bool logoShown = false;
    int maxLineButton = 1;
    int tabStripHeight = 0;
    int viewMinWidth = 0;
    bool noEnabledTab = true;
    int viewTop = 0;
    int tabStripLeft = 0, tabStripTop = 0;
    int viewAreaLeft = 0, viewAreaTop = 0;
    int blfTabStripHeight = 0;
    int fullWindowWidth = 0, fullWindowHeight = 0;
    int compactWindowWidth = 0, compactWindowHeight = 0;
    // Screen check.
    bool notesDropped = false; // the note allowance was given up
    bool linesReduced = false;
    bool hideNoteEnabled = false;
    bool showNotes = true;
};

// The smallest line count the panel ever shows.
constexpr int kMinimumLines = 1;

// The whole panel as the start-up builds it, the screen check included.
PanelLayout ComputePanelLayout(const PanelImages& images, const PanelOptions& options);

// The tab row: enabled tabs 1 pixel apart, centred over the view area. Sets
// the tab rectangles into rects and returns the view's top (viewTop unchanged
// when the tabs are hidden). shown receives whether the tabs are visible.
int LayoutTabRow(const PanelImages& images, const QVector<bool>& tabEnabled, int clientWidth, int tabStripLeft,
                 int tabStripTop, bool show, bool compact, int viewTop, std::map<int, QRect>& rects, bool& shown);

// What a resize re-places: with reduced lines the keypad and audio rows, then
// the queue-count field and the note edit of the current note mode.
struct LowerPanel {
    std::map<int, QRect> rects;
    int noteId = 0; // 0: no note edit
};
LowerPanel ComputeLowerPanel(const PanelImages& images, int maxLineButton, int tabStripHeight, bool linesReduced,
                             int sliderWidth, int clientBottom, bool showRemoteQueue, int notesMode);
