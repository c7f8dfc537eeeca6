// The busy-lamp-field panel: one lamp per runtime entry on a grid of equal
// cells, cut into up to ten pages of whole columns that lie side by side. The
// panel shows one page at a time and slides between pages; the lamps are
// placed in the table's order (automatic layout) or at the operator's grid
// positions (manual layout, BLFSortBy 4). It draws every lamp from the image
// cache, carries out lamp clicks and the forced-status menu, and follows the
// mouse gestures: pan, flick, settle on a page, and in the manual layout drag
// a lamp to another cell.
#pragma once

#include "blf/BlfImageCache.h"
#include "blf/BlfLayout.h"
#include "blf/BlfTheme.h"
#include "platform/CDialog.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPair>
#include <QPoint>

#include <array>
#include <functional>
#include <vector>

class CBlfLamp;
class QPainter;

constexpr int BlfLampIdBase = 3000;
// Timers of the panel (one-shot).
constexpr UINT_PTR IDT_BLF_PAN = 8;
constexpr UINT_PTR IDT_BLF_DRAG = 9;
constexpr UINT_PTR IDT_BLF_SCROLL = 11;
// Commands of the forced-status menu, in menu order.
constexpr int IDM_BLF_NORMAL_STATUS = 5015;
constexpr int IDM_BLF_FORCE_DND = 5016;
constexpr int IDM_BLF_FORCE_AWAY = 5017;
constexpr int IDM_BLF_FORCE_HOLIDAY = 5018;

enum class BlfPress { Left, Right };

// Where the gestures read the mouse: the cursor in screen coordinates and
// whether the left button is down. Tests replace it; an empty function
// restores the real cursor.
struct BlfPointer {
    QPoint screen;
    bool leftDown = false;
};
using BlfPointerSource = std::function<BlfPointer()>;
void SetBlfPointerSource(BlfPointerSource source);
// The forced-status menu: given the items (command id, text), returns the
// chosen command id or 0. Tests replace it; empty restores the pop-up menu.
using BlfMenuHook = std::function<int(const QList<QPair<int, QString>>& items)>;
void SetBlfMenuHook(BlfMenuHook hook);

class cBLFContainer : public CDialog {
    Q_OBJECT
public:
    explicit cBLFContainer(QWidget* parent = nullptr);
    ~cBLFContainer() override;

    // Page navigation; NextPage / PreviousPage do nothing while a scroll runs.
    void NextPage();
    void PreviousPage();
    void ScrollToPage(int page);
    // A wheel turn: a negative delta turns to the next page, a positive one back.
    void OnMouseWheel(int delta);

    // Lays everything out again for a client size (WM_SIZE).
    void OnSize(int width, int height);
    void LayoutLamps();
    // Moves every lamp to its grid cell (manual layout), compacting first
    // when BLFCompact_Y is set.
    void RepositionLamps();

    // Draws lamp `lamp` (WM_DRAWITEM of a lamp).
    void BlfDrawItem(QPainter& dc, const CBlfLamp& lamp);
    // Invalidates the lamp of a runtime entry.
    void RedrawLamp(int index);

    // Lamp notifications.
    void OnLampPressed(BlfPress button, CBlfLamp* lamp);
    void SetHoverLamp(int controlId);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    // Gestures (panel client coordinates; screenX the cursor's screen x).
    bool InGesture() const { return m_panning || m_draggingLamp; }
    void OnBackgroundPressed(QPoint screen);
    void OnMouseMove(bool leftDown, QPoint pos, int screenX);
    void OnLButtonUp();
    void OnCaptureChanged();

    BOOL PreTranslateMessage(QKeyEvent* key) override;

    // State, for the page tabs and for tests.
    const BlfPanelLayout& Layout() const { return m_layout; }
    const BlfTheme& Theme() const { return m_theme; }
    const BlfGrid& Grid() const { return m_grid; }
    int CurrentPage() const { return m_currentPage; }
    int PageCount() const { return m_layout.pageCount; }
    int PanelWidth() const { return m_panelWidth; }
    int PanelHeight() const { return m_panelHeight; }
    int ScrollOffset() const { return m_scrollOffset; }
    bool IsScrolling() const { return m_scrolling; }
    bool IsPanning() const { return m_panning; }
    bool IsDraggingLamp() const { return m_draggingLamp; }
    int HoverId() const { return m_hoverId; }
    int MenuTargetId() const { return m_menuTargetId; }
    CBlfLamp* Lamp(int index) const;
    // Mouse samples kept for the release speed (newest first, at most ten).
    void AddMouseSample(int screenX, qint64 timeMs);

protected:
    BOOL OnInitDialog() override;
    // A child panel: Enter and Escape do not close it.
    void OnOK() override {}
    void OnCancel() override {}
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // A deactivated window or a hidden panel has lost the mouse.
    bool event(QEvent* e) override;

private:
    void LoadTheme();
    void CreateLampButtons();
    void ScrollContent(int shift);
    void ReleaseDraggedLamp();
    void EndLampDrag();
    void Capture();
    void ReleaseCapture();
    void ShowForcedStatusMenu(CBlfLamp* lamp);
    void RefreshTabs();
    bool ManualLayout() const;

    BlfTheme m_theme;
    BlfImageCache m_cache;
    // One text line of a lamp, shaped once: the glyphs with the baseline at
    // y 0, redone only when the text or its font changes.
    struct ShapedText {
        QString text;
        QFont font;
        int ascent = 0;
        QList<QGlyphRun> glyphs;
    };
    const ShapedText& Shaped(int lamp, int line, const QString& text, const QFont& font, QPaintDevice* device);
    std::vector<std::array<ShapedText, 3>> m_shaped;
    BlfGrid m_grid;
    BlfPanelLayout m_layout;
    std::array<CBlfLamp*, BlfTableSize> m_lamps{};
    int m_lampCount = 0;

    bool m_themeLoaded = false;
    int m_panelWidth = 0, m_panelHeight = 0;
    int m_currentPage = 0;
    int m_scrollOffset = 0;
    bool m_scrolling = false;
    int m_hoverId = -1;
    int m_menuTargetId = 0;

    bool m_panning = false;
    bool m_draggingLamp = false;
    CBlfLamp* m_draggedLamp = nullptr;
    QPoint m_pressPoint;
    int m_panLastX = 0;
    unsigned m_holdTicks = 0;
    bool m_backgroundPressed = false;
    bool m_captured = false;
    std::vector<BlfMouseSample> m_samples; // newest first
};

// The one way to make a lamp show its entry's new state: the lamp is
// invalidated on the user-interface thread's next turn (a burst in slices).
// Any thread, after presenceLock is released; an index outside the table is
// ignored.
void RedrawBlfButton(int entry);
// Height of the page-tab strip under the panel.
extern int blfTabStripHeight;
// The lamp panel the main window made (null before its start-up step and
// once the window is gone).
extern cBLFContainer* blfContainer;
