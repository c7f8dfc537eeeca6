/*
 * Computes control rectangles and window sizes from image sizes, working from the top left and
 * entering each rectangle in a map under its control id. The full layout places accounts, lines,
 * call columns, keypad and tabs in that order, then compares the window height with the screen and
 * gives up notes or lines. The lower-panel computation starts again below the remaining lines and
 * shares the keypad helper with the full layout. No state is kept between calls.
 */
#include "console/PanelLayout.h"

#include "console/CTarnixDlg.h"

#include <algorithm>

namespace {

// Pixels of window height reserved for the note edit; the screen check takes the same amount back
// when the notes are dropped.
constexpr int kNoteAllowance = 80;
constexpr int kLineCapacity = 16;

// An id that is already in the map gets the new rectangle, so the last placement counts.
void put(std::map<int, QRect>& rects, int id, int x, int y, QSize size) { rects[id] = QRect(QPoint(x, y), size); }

// Three keys of one keypad row at x = 5, 5 + w + 1, 5 + 2 (w + 1).
void putKeys(std::map<int, QRect>& rects, int a, int b, int c, int y, QSize size)
{
    // With keys 40 wide the three columns start at 5, 46 and 87.
    const int ids[3] = {a, b, c};
    for (int k = 0; k < 3; ++k)
        put(rects, ids[k], 5 + k * (size.width() + 1), y, size);
}

// How the start-up and a resize with reduced lines differ in the keypad block.
struct KeypadStyle {
    int handsfreeGap; // 2 at start-up, 1 after a line reduction
    bool reduced;     // rows 3 and 4 take the KeyStar size, row 5 goes below the sliders
};

// Keypad, device, audio buttons and sliders from the first keypad row at y;
// returns the y of the audio row.
int putKeypad(const PanelImages& im, int y, int col2, int sliderWidth, KeypadStyle style, std::map<int, QRect>& rects)
{
    const QSize hs = im.handsetOn;
    putKeys(rects, IDC_KEY_0 + 1, IDC_KEY_0 + 2, IDC_KEY_0 + 3, y, im.key1);
    put(rects, IDC_DEVICE_HAND, col2, y, hs);
    put(rects, IDC_DEVICE_HEAD, col2 + hs.width() + 1, y, hs);
    put(rects, IDC_DEVICE_HANDSFREE, col2 + 2 * hs.width() + style.handsfreeGap, y, hs);

    y += im.key4.height() + 1;
    putKeys(rects, IDC_KEY_0 + 4, IDC_KEY_0 + 5, IDC_KEY_0 + 6, y, im.key4);
    put(rects, IDC_FORWARD_INDICATOR, col2 + hs.width() + 1, y, hs);
    put(rects, IDC_SHOW_RIGHT_PANEL, col2 + 2 * hs.width() + 2, y, hs);
    // The sliders hang below the second row of device buttons, so their position is taken here,
    // before y moves on to keypad row 3.
    int sx = col2 + hs.width() / 2;
    const int sy = y + hs.height() + 1;

    const QSize lower = style.reduced ? im.keyStar : im.key7;
    y += lower.height() + 1;
    putKeys(rects, IDC_KEY_0 + 7, IDC_KEY_0 + 8, IDC_KEY_0 + 9, y, lower);
    y += lower.height() + 1;
    putKeys(rects, IDC_KEY_STAR, IDC_KEY_0, IDC_KEY_HASH, y, lower);

    // Centres the first slider under the first device button: with col2 at 206, buttons 40 wide
    // and a slider 20 wide, it starts at 206 + 20 - 10 = 216.
    sx -= sliderWidth / 2;
    const QSize slider(sliderWidth, 2 * hs.height());
    put(rects, IDC_MIC_SLIDER, sx, sy, slider);
    put(rects, IDC_SPK_SLIDER, sx + hs.width() + 1, sy, slider);
    put(rects, IDC_RNG_SLIDER, sx + 2 * hs.width() + 1, sy, slider);

    // In the reduced style the sliders decide where the audio row goes, otherwise the fourth
    // keypad row does.
    y = style.reduced ? sy + 2 * hs.height() + 1 : y + lower.height() + 1;
    put(rects, IDC_DTMF, 5, y, im.dtmfOff);
    const int ids[3] = {IDC_MIC_MUTE, IDC_SPK_MUTE, IDC_RNG_MUTE};
    for (int k = 0; k < 3; ++k)
        put(rects, ids[k], 5 + im.dtmfOff.width() + 1 + k * (im.micOff.width() + 1), y, im.micOff);
    return y;
}

} // namespace

int LayoutTabRow(const PanelImages& images, const QVector<bool>& tabEnabled, int clientWidth, int tabStripLeft,
                 int tabStripTop, bool show, bool compact, int viewTop, std::map<int, QRect>& rects, bool& shown)
{
    const QSize tab = images.tabOff;
    const int n = static_cast<int>(std::count(tabEnabled.begin(), tabEnabled.end(), true));
    // Compact mode overrides the wish to show tabs. The rectangles are still computed, so they are
    // there while the tabs are hidden.
    if (compact)
        show = false;
    int x = 0, y = 0;
    // Half of the free width goes left of the tabs. A client 807 wide with the strip at 300 and
    // four tabs of 100 leaves 100, so the first tab starts at 350 and the next at 451. The offset
    // turns negative when the tabs are wider than the space.
    const int offset = (clientWidth - tabStripLeft - 7 - n * tab.width()) / 2;
    for (int i = 0; i < tabEnabled.size(); ++i) {
        if (!tabEnabled[i])
            continue;
        if (x == 0 && y == 0) {
            x = tabStripLeft;
            y = tabStripTop;
        } else {
            x += tab.width() + 1;
        }
        // The id follows the entry's index, not its place in the row, so a disabled entry leaves a
        // hole in the ids but no gap on screen.
        put(rects, IDC_TAB_BASE + i, x + offset, y, tab);
    }
    shown = show;
    return show ? y + tab.height() : viewTop;
}

PanelLayout ComputePanelLayout(const PanelImages& im, const PanelOptions& o)
{
    PanelLayout out;
    out.hideNoteEnabled = o.hideNoteEnabled;
    out.showNotes = o.showNotes;
    out.maxLineButton = std::clamp(o.maxLineButton, kMinimumLines, kLineCapacity);
    const int lines = out.maxLineButton;
    const QSize lr = im.lineReady;
    const QSize hs = im.handsetOn;
    // Second column: the left margin of 5, the line button and a gap of 1.
    const int col2 = lr.width() + 6;

    // Tab buttons: the strip's height and the width the view area needs.
    for (bool enabled : o.tabEnabled) {
        if (enabled) {
            out.viewMinWidth += im.tabOff.height();
            out.noEnabledTab = false;
        }
    }
    if (o.showTab)
        out.viewTop = im.tabOff.height();
    out.viewMinWidth += 1;
    out.tabStripHeight = o.showTab ? out.viewTop : 0;
    // With tab images 30 high, two enabled tabs give 61, raised here to 90; five give 151 and
    // stay.
    out.viewMinWidth = std::max(out.viewMinWidth, 3 * im.tabOff.height());
    if (out.noEnabledTab)
        out.viewMinWidth = 0;
    const int tsh = out.tabStripHeight;

    // Account row: right of the logo when the logo stands in the first column.
    int x = o.showLogo == 1 ? 5 + lr.width() + 1 : 5;
    for (int i = 0; i < o.accountCount; ++i) {
        put(out.rects, IDC_ACCOUNT_BASE + i, x, 4, im.accountReady);
        // The first four accounts touch and a gap of 1 follows from there on: at width 30,
        // starting from 5, they stand at 5, 35, 65, 95 and 126.
        x += im.accountReady.width() + (i < 3 ? 0 : 1);
    }

    // Line column.
    int y = 4 + tsh + 1;
    for (int i = 0; i < lines; ++i) {
        put(out.rects, IDC_LINE_BASE + i, 5, y, lr);
        y += lr.height() + 1;
    }
    // Used for the window height only; the keypad itself is placed from the bottom of the card
    // column.
    const int yk = y + lr.height() + 20;

    // Logo: 1 first column, 2 second column, anything else hidden.
    if (o.showLogo == 1 || o.showLogo == 2) {
        out.logoShown = true;
        put(out.rects, IDC_LOGO, o.showLogo == 1 ? 5 : col2, 5, im.logo);
    }

    // Transfer, hang-up and card columns.
    const struct {
        int base;
        QSize size;
        bool made;
    } columns[3] = {{IDC_TRANSFER_BASE, im.transfer, true},
                    {IDC_HANGUP_BASE, im.hangup, true},
                    {IDC_CARD_BASE, im.openCard, o.showPhone}};
    x = col2;
    int columnBottom = 5 + tsh;
    for (int c = 0; c < 3; ++c) {
        if (c > 0)
            x += columns[c - 1].size.width() + 1;
        if (!columns[c].made)
            continue;
        y = 5 + tsh;
        for (int i = 0; i < lines; ++i) {
            put(out.rects, columns[c].base + i, x, y, columns[c].size);
            y += columns[c].size.height() + 1;
        }
        // Only the card column pushes the keypad down. Without a phone panel it is not made, and
        // the keypad rectangles start near the top.
        columnBottom = c == 2 ? y : 5 + tsh;
    }

    // Keypad block; the configuration button sits in the corner without a phone panel.
    putKeypad(im, columnBottom + 5, col2, o.sliderWidth, {2, false}, out.rects);
    // Needs the keypad block placed first: reading the forward indicator from the map before that
    // would insert an empty rectangle for it.
    if (o.showPhone)
        put(out.rects, IDC_CONFIGURATION, col2, out.rects[IDC_FORWARD_INDICATOR].y(), hs);
    else
        put(out.rects, IDC_CONFIGURATION, 1, 1, hs);

    // View area.
    int left = o.showPhone ? col2 + 3 * hs.width() + 17 : 0;
    out.viewTop = o.showPhone ? 5 : 0;
    left -= 5;
    out.tabStripLeft = left;
    out.tabStripTop = out.viewTop;
    // An account row wider than the phone panel would run into the tabs, so the strip moves below
    // it. Without a phone panel left is -5, which as an unsigned number is far above a row width,
    // and the strip stays where it is.
    if (static_cast<unsigned>(o.accountCount * im.accountReady.width()) > static_cast<unsigned>(left))
        out.tabStripTop += im.accountReady.height();
    bool shown = false;
    out.viewTop = LayoutTabRow(im, o.tabEnabled, o.clientWidth, out.tabStripLeft, out.tabStripTop, o.showTab,
                               o.compact, out.viewTop, out.rects, shown);
    out.blfTabStripHeight = im.tabSmallOff.height() + 3;
    out.viewAreaLeft = left;
    out.viewAreaTop = out.viewTop;

    // Window sizes, with room for the note edit.
    out.fullWindowHeight = yk + 3 * im.keyStar.height() + kNoteAllowance + tsh + lr.height();
    out.fullWindowWidth = 5 + lr.width() + 3 * im.openCard.width() + 33 + out.viewMinWidth - (out.noEnabledTab ? 10 : 0);
    out.compactWindowWidth = out.fullWindowWidth - out.viewMinWidth;
    out.compactWindowHeight = out.fullWindowHeight;

    // Screen check: give up the notes, then lines, until the panel fits.
    const int screen = o.screenMode == 0 ? o.primaryScreenHeight : std::max(o.screenHeight, out.fullWindowHeight);
    int spare = screen - out.fullWindowHeight;
    if (spare >= 0) {
        out.hideNoteEnabled = false;
        return out;
    }
    if (out.hideNoteEnabled) {
        out.fullWindowHeight -= kNoteAllowance;
        out.compactWindowHeight -= kNoteAllowance;
        spare += kNoteAllowance;
        out.showNotes = false;
        out.notesDropped = true;
    }
    if (spare < 0) {
        // Example: spare is -100 and dropping the notes brings it to -20; with line buttons 24
        // high, one line gives back 25 and the loop ends at 5. At the minimum line count it stops
        // even if the panel is still too high.
        while (spare < 0 && out.maxLineButton > kMinimumLines) {
            out.maxLineButton -= 1;
            spare += lr.height() + 1;
            out.fullWindowHeight -= lr.height() + 1;
            out.compactWindowHeight -= lr.height() + 1;
        }
        // Rectangles computed above stay in the map for the original line count; the caller has to
        // go by maxLineButton.
        out.linesReduced = true;
    }
    return out;
}

LowerPanel ComputeLowerPanel(const PanelImages& im, int maxLineButton, int tabStripHeight, bool linesReduced,
                             int sliderWidth, int clientBottom, bool showRemoteQueue, int notesMode)
{
    LowerPanel out;
    int y = 5 + tabStripHeight + 10;
    y += std::clamp(maxLineButton, kMinimumLines, kLineCapacity) * (im.lineReady.height() + 1);
    if (linesReduced) {
        const int col2 = im.lineReady.width() + 6;
        y = putKeypad(im, y, col2, sliderWidth, {1, true}, out.rects);
        put(out.rects, IDC_CONFIGURATION, col2, out.rects[IDC_FORWARD_INDICATOR].y(), im.handsetOn);
        y += 4;
    } else {
        // The keypad keeps its place here, so y only skips its four rows and their gaps to reach
        // the audio row.
        y += 4 * im.key1.height() + 4;
    }
    y += im.dtmfOff.height() + 1;
    const int noteWidth = im.dtmfOff.width() + 3 * im.speakerOn.width() + 3;
    const int noteHeight = clientBottom - y - 7;
    if (showRemoteQueue) {
        put(out.rects, IDC_CALLCENTER_TEXT, 5, y, QSize(noteWidth, im.dtmfOff.height()));
        y += im.dtmfOff.height() + 1;
    }
    static const int kNotes[3] = {IDC_GENERAL_NOTE, IDC_CALL_NOTE, IDC_RECENT_NOTE};
    // The table is in the order of NotesMode. Another mode places no note edit and leaves noteId
    // at 0.
    if (notesMode >= 0 && notesMode < 3) {
        out.noteId = kNotes[notesMode];
        // A client area that ends above the note would give a negative height, which becomes 0.
        put(out.rects, out.noteId, 5, y, QSize(noteWidth, std::max(0, noteHeight)));
    }
    return out;
}
