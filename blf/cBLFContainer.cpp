/*
 * Shows the BLF entries as lamp buttons on a panel of side-by-side pages and turns mouse input
 * into clicks, page scrolling and lamp moves. The theme must be loaded and the lamps created
 * before a resize can fill the grid and lay the lamps out. The scroll offset, the current page and
 * the computed layout are shared by the timers, the gestures and the painting. A press on a lamp
 * can become a pan or a lamp drag, decided by two competing timers. State changes from other
 * threads come in through RedrawBlfButton, which hands the repainting to the user-interface thread
 * in slices.
 */
#include "blf/cBLFContainer.h"

#include "blf/BlfClick.h"
#include "blf/BlfLook.h"
#include "blf/BlfRingAlert.h"
#include "blf/BlfStore.h"
#include "blf/CBlfLamp.h"
#include "blf/cBLFTab.h"
#include "controls/CThemeFiles.h"
#include "controls/ConsoleHost.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/TranslatedTexts.h"
#include "sipengine/EngineHost.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <ctime>

int blfTabStripHeight = 0;
cBLFContainer* blfContainer = nullptr;

namespace {

constexpr int kTemplate = 165;
// Sideways travel in pixels that a press on a lamp must exceed to become a pan: 10 still waits, 11
// pans.
constexpr int kPanThreshold = 10;
// Counted in drag timer ticks of 100 ms, so a lamp is picked up after about half a second of
// holding.
constexpr int kHoldTicks = 5;
// Width in pixels of the strips at the left and right border where a dragged lamp turns the page.
constexpr int kEdge = 5;

// A static inside the function is built at its first use, so a source can be set before this
// file's own globals are initialised. menuHook works the same way.
BlfPointerSource& pointerSource()
{
    static BlfPointerSource source;
    return source;
}

BlfMenuHook& menuHook()
{
    static BlfMenuHook hook;
    return hook;
}

// The timers ask here for the pointer because they have no mouse event to read it from. An
// installed source replaces the real cursor and button state.
BlfPointer currentPointer()
{
    if (pointerSource())
        return pointerSource()();
    return BlfPointer{QCursor::pos(), QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)};
}

bool isLampId(int id, int limit) { return id >= BlfLampIdBase && id < BlfLampIdBase + limit; }

} // namespace

void SetBlfPointerSource(BlfPointerSource source) { pointerSource() = std::move(source); }
void SetBlfMenuHook(BlfMenuHook hook) { menuHook() = std::move(hook); }

cBLFContainer::cBLFContainer(QWidget* parent) : CDialog(kTemplate, parent)
{
    // Makes the dialog a plain child widget inside its parent instead of a window of its own.
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(true);
}

cBLFContainer::~cBLFContainer() = default;

BOOL cBLFContainer::OnInitDialog()
{
    m_scrollOffset = 0;
    m_layout.lastPageStart = 0;
    // The theme comes first because CreateLampButtons sizes the lamps from it.
    LoadTheme();
    CreateLampButtons();
    return TRUE;
}

void cBLFContainer::LoadTheme()
{
    m_theme.Load();
    // The cached surfaces were composed from the previous theme. BlfDrawItem composes them again
    // at the next paint.
    m_cache.Clear();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_theme.panelColor);
    setPalette(pal);
    CThemeFiles files;
    files.CurrentFolder();
    blfTabStripHeight = files.ImageRect(QStringLiteral("TabSmallOFF")).height() + 3;
    // OnSize and LayoutLamps do nothing until this is set, so a resize that arrives before the
    // theme cannot lay out lamps of unknown size.
    m_themeLoaded = true;
}

// Sort order 4 is the one in which lamps stay at their own grid cells and can be dragged.
bool cBLFContainer::ManualLayout() const { return AppSettings.BLFSortBy == 4; }

CBlfLamp* cBLFContainer::Lamp(int index) const
{
    return index >= 0 && index < m_lampCount ? m_lamps[index] : nullptr;
}

void cBLFContainer::CreateLampButtons()
{
    // The grid stays empty and the lamps hidden when this returns. OnSize has to run afterwards to
    // fill the grid and place them.
    m_grid.Clear();
    // Goes through the whole table rather than the old lamp count, so no button is left behind
    // when the new count is smaller.
    for (int i = 0; i < BlfTableSize; ++i) {
        delete m_lamps[i];
        m_lamps[i] = nullptr;
    }
    m_lampCount = std::clamp(blfRuntimeCount, 0, BlfLimit());
    // Hidden until the first layout gives them their place.
    for (int i = 0; i < m_lampCount; ++i) {
        m_lamps[i] = new CBlfLamp(this, i);
        m_lamps[i]->setGeometry(0, i, m_theme.lampWidth, m_theme.lampHeight);
        m_lamps[i]->hide();
    }
}

void cBLFContainer::resizeEvent(QResizeEvent* e)
{
    CDialog::resizeEvent(e);
    OnSize(width(), height());
}

void cBLFContainer::OnSize(int width, int height)
{
    // Stored before the early return, so LayoutLamps finds the latest size even when this call
    // could not lay anything out.
    m_panelWidth = width;
    m_panelHeight = height;
    if (!m_themeLoaded || width <= 0 || height <= 0)
        return;
    const BlfGridSize size =
        BlfComputeGridSize(width, height, m_theme.lampWidth, m_theme.lampHeight, AppSettings.BLFSpacing);
    // The grid must be filled for the new number of rows before LayoutLamps, which may compact it
    // and then computes positions from the table.
    BlfFillGrid(m_grid, BlfRuntimeTable, m_lampCount, size.rows);
    m_layout.columns = size.columns;
    m_layout.rows = size.rows;
    LayoutLamps();
}

void cBLFContainer::LayoutLamps()
{
    if (!m_themeLoaded)
        return;
    // A new layout starts at the first page. The positions set below carry no scroll offset, so
    // the offset must be 0 and a running scroll has to stop.
    m_scrollOffset = 0;
    m_currentPage = 0;
    m_scrolling = false;
    KillTimer(IDT_BLF_SCROLL);
    if (ManualLayout() && AppSettings.BLFCompact_Y)
        BlfCompactRows(m_grid, BlfRuntimeTable, m_lampCount);

    BlfLayoutInput in;
    in.panelWidth = m_panelWidth;
    in.panelHeight = m_panelHeight;
    in.lampWidth = m_theme.lampWidth;
    in.lampHeight = m_theme.lampHeight;
    // The columns and rows chosen by OnSize are copied out here because m_layout is replaced as a
    // whole by the result below.
    in.columns = m_layout.columns;
    in.rows = m_layout.rows;
    in.manual = ManualLayout();
    const bool canPlace = in.lampWidth > 0 && in.lampHeight > 0 && in.panelWidth > 0 && in.panelHeight > 0;
    m_layout = BlfComputeLayout(in, BlfRuntimeTable, m_lampCount);
    if (canPlace) {
        for (int i = 0; i < m_lampCount; ++i) {
            CBlfLamp* lamp = m_lamps[i];
            lamp->setGeometry(QRect(m_layout.positions[i], QSize(in.lampWidth, in.lampHeight)));
            lamp->setVisible(m_layout.shown[i]);
            lamp->update();
        }
    } else {
        // No lamp picture: the panel shows its colour alone.
        for (int i = 0; i < m_lampCount; ++i)
            m_lamps[i]->hide();
    }
    // The tabs need the page count just computed, so they are refreshed after the layout.
    RefreshTabs();
    consoleHost().LayoutCurrentView();
}

void cBLFContainer::RefreshTabs()
{
    if (blfTab)
        blfTab->UpdatePageTabs(m_layout.pageCount, m_panelWidth);
}

void cBLFContainer::NextPage()
{
    if (m_scrolling)
        return;
    // On the last page the number stays as it is, but the call below still runs: it brings a panel
    // that was panned off its page start back into place.
    if (m_currentPage + 1 < m_layout.pageCount)
        ++m_currentPage;
    ScrollToPage(m_currentPage);
}

void cBLFContainer::PreviousPage()
{
    // Paging is ignored during a scroll, so a lamp held at the border or a fast wheel does not
    // skip pages.
    if (m_scrolling)
        return;
    if (m_currentPage > 0)
        --m_currentPage;
    ScrollToPage(m_currentPage);
}

void cBLFContainer::ScrollToPage(int page)
{
    // A page outside the layout falls back to the first one. Page 0 itself is accepted even when
    // the layout has no pages.
    if (page < 0 || (page > 0 && page >= m_layout.pageCount) || page >= BlfPageCount)
        page = 0;
    if (m_scrollOffset != m_layout.pageStart[page]) {
        // Set until OnTimer reaches the page start. NextPage and PreviousPage do nothing
        // meanwhile, but this method can still change the target.
        m_scrolling = true;
        m_currentPage = page;
        SetTimer(IDT_BLF_SCROLL, 50);
    }
    RefreshTabs();
}

void cBLFContainer::ScrollContent(int shift)
{
    // shift > 0 moves the content to the left; the lamps move with it.
    scroll(-shift, 0);
    // QWidget::scroll has already moved the child lamps, so the offset must change by the same
    // amount. RepositionLamps computes lamp positions from it.
    m_scrollOffset += shift;
}

void cBLFContainer::OnTimer(UINT_PTR id)
{
    // Each timer works as a one-shot: it is stopped first, and a case that wants another tick sets
    // it again.
    KillTimer(id);
    switch (id) {
    case IDT_BLF_SCROLL: {
        // The target page is read again at each step, so a tab chosen during a scroll redirects
        // it.
        const int page = std::clamp(m_currentPage, 0, BlfPageCount - 1);
        const BlfScrollStep step = BlfNextScrollStep(m_scrollOffset, m_layout.pageStart[page], m_layout.lastPageStart);
        if (step.shift != 0)
            ScrollContent(step.shift);
        // No further delay means that the scroll is over, and paging is allowed again.
        if (step.nextDelay > 0)
            SetTimer(IDT_BLF_SCROLL, step.nextDelay);
        else
            m_scrolling = false;
        // Scrolling shifted the dragged lamp along with the others. It is centred on the pointer
        // again so that it stays in the hand.
        if (m_draggingLamp && m_draggedLamp) {
            const QPoint c = mapFromGlobal(currentPointer().screen);
            m_draggedLamp->setGeometry(c.x() - m_theme.lampWidth / 2, c.y() - m_theme.lampHeight / 2,
                                       m_theme.lampWidth, m_theme.lampHeight);
            m_draggedLamp->update();
        }
        break;
    }
    case IDT_BLF_PAN: {
        const BlfPointer p = currentPointer();
        if (!p.leftDown)
            break;
        // Only sideways travel counts. Below the threshold the timer is set again and the press
        // may still become a click or a lamp drag.
        if (std::abs(p.screen.x() - m_pressPoint.x()) > kPanThreshold) {
            m_panning = true;
            m_draggingLamp = false;
            ReleaseDraggedLamp();
            KillTimer(IDT_BLF_DRAG);
            // The release speed must come from this pan alone. m_panLastX still holds the x of the
            // press, so the first move also covers the distance travelled before the pan was
            // recognised.
            m_samples.clear();
            Capture();
        } else {
            SetTimer(IDT_BLF_PAN, 100);
        }
        break;
    }
    case IDT_BLF_DRAG: {
        const BlfPointer p = currentPointer();
        // A release, or a move by a lamp's size or more, ends the wait for a drag. The timer is
        // then not set again.
        if (!p.leftDown || std::abs(p.screen.x() - m_pressPoint.x()) >= m_theme.lampWidth ||
            std::abs(p.screen.y() - m_pressPoint.y()) >= m_theme.lampHeight)
            break;
        // Ticks 1 to 4 set the timer again and the fifth goes on to pick up the lamp.
        if (++m_holdTicks < kHoldTicks) {
            SetTimer(IDT_BLF_DRAG, 100);
            break;
        }
        // From here on sideways movement belongs to the lamp, so it must no longer start a pan.
        KillTimer(IDT_BLF_PAN);
        QWidget* under = childAt(mapFromGlobal(p.screen));
        const int id = under ? ::GetDlgCtrlID(under) : 0;
        // Picks the lamp now under the pointer, which after a small move can be a neighbour of the
        // pressed one. Over the bare panel there is none and no drag starts.
        m_draggedLamp = isLampId(id, m_lampCount) ? m_lamps[id - BlfLampIdBase] : nullptr;
        if (m_draggedLamp) {
            m_panning = false;
            m_draggingLamp = true;
            m_draggedLamp->CancelPress();
            // Disabled for the length of the drag, which BlfDrawItem passes on to the choice of
            // its look. ReleaseDraggedLamp enables it again.
            m_draggedLamp->setEnabled(false);
            m_draggedLamp->raise();
            Capture();
        }
        break;
    }
    default: CDialog::OnTimer(id); break;
    }
}

void cBLFContainer::Capture()
{
    // The press that led to the gesture is cancelled on the lamps, so that letting go at its end
    // does not count as a click.
    for (int i = 0; i < m_lampCount; ++i)
        m_lamps[i]->CancelPress();
    m_captured = true;
    // Qt lets only a visible widget grab the mouse. m_captured is set in either case, so event()
    // still ends the gesture.
    if (isVisible())
        grabMouse();
}

void cBLFContainer::ReleaseCapture()
{
    // The flag is cleared before the grab is given up, and a grab held by another widget is left
    // alone. A second call has no effect.
    const bool was = m_captured;
    m_captured = false;
    if (was && QWidget::mouseGrabber() == this)
        releaseMouse();
}

void cBLFContainer::ReleaseDraggedLamp()
{
    if (m_draggedLamp) {
        m_draggedLamp->setEnabled(true);
        m_draggedLamp->update();
    }
    m_draggedLamp = nullptr;
}

void cBLFContainer::OnLampPressed(BlfPress button, CBlfLamp* lamp)
{
    if (button == BlfPress::Right) {
        // The status menu exists only while the manual override setting is on. A right press does
        // not start the gesture timers.
        if (AppSettings.BLFStateManualOverride > 0)
            ShowForcedStatusMenu(lamp);
        return;
    }
    m_pressPoint = currentPointer().screen;
    m_panLastX = m_pressPoint.x();
    // Two timers now watch the press: this one for sideways travel, the other for holding still.
    // The first to succeed stops the other. The second runs only in manual layout, since elsewhere
    // a lamp has no cell of its own to move to.
    SetTimer(IDT_BLF_PAN, 100);
    if (ManualLayout())
        SetTimer(IDT_BLF_DRAG, 100);
    m_holdTicks = 0;
}

void cBLFContainer::ShowForcedStatusMenu(CBlfLamp* lamp)
{
    if (!lamp)
        return;
    // The menu command carries only the chosen status, so OnCommand reads the lamp from here. An
    // id also stays usable if the button is deleted while the menu is open.
    m_menuTargetId = lamp->ControlId();
    const QList<QPair<int, QString>> items = {
        {IDM_BLF_NORMAL_STATUS, TranslatedTexts.t_normal_status},
        {IDM_BLF_FORCE_DND, TranslatedTexts.t_force_dnd},
        {IDM_BLF_FORCE_AWAY, TranslatedTexts.t_force_away},
        {IDM_BLF_FORCE_HOLIDAY, TranslatedTexts.t_force_holiday},
    };
    int chosen = 0;
    if (menuHook()) {
        chosen = menuHook()(items);
    } else {
        QMenu menu(this);
        for (const auto& item : items)
            menu.addAction(item.second)->setData(item.first);
        if (QAction* action = menu.exec(QCursor::pos()))
            chosen = action->data().toInt();
    }
    // 0 means that the menu was closed without a choice.
    if (chosen != 0)
        OnCommand(MAKEWPARAM(chosen, 0), 0);
}

BOOL cBLFContainer::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int command = static_cast<int>(wParam);
    // A command in the lamp range is a click on that lamp: the busy and ringback tones are stopped
    // before the click action runs.
    if (isLampId(command, BlfLimit())) {
        engineHost().stopTone(EngineTone::Busy);
        engineHost().stopTone(EngineTone::Ringback);
        BlfClickAction(command - BlfLampIdBase);
    } else if (AppSettings.BLFStateManualOverride > 0 && isLampId(m_menuTargetId, BlfLimit()) &&
               command >= IDM_BLF_NORMAL_STATUS && command <= IDM_BLF_FORCE_HOLIDAY) {
        const int index = m_menuTargetId - BlfLampIdBase;
        // The status is the distance from the first menu command, so the four IDM_BLF ids must
        // stay consecutive and in status order. Normal status gives 0.
        const int status = command - IDM_BLF_NORMAL_STATUS;
        // Stored and redrawn only when the table accepted the change.
        if (BlfSetForcedStatus(index, status)) {
            WriteBlfForcedStatus(index, status);
            RedrawBlfButton(index);
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void cBLFContainer::SetHoverLamp(int controlId)
{
    const int previous = m_hoverId;
    // Set before the redraws because BlfDrawItem compares it with the lamp's id. An id that is no
    // lamp becomes -1, so leaving a lamp clears its highlight.
    m_hoverId = isLampId(controlId, m_lampCount) ? controlId : -1;
    if (m_hoverId > 0)
        RedrawLamp(m_hoverId - BlfLampIdBase);
    // The lamp left behind is repainted too, unless it is the same one, which was redrawn just
    // above.
    if (previous > 0 && previous != m_hoverId)
        RedrawLamp(previous - BlfLampIdBase);
}

void cBLFContainer::RedrawLamp(int index)
{
    if (CBlfLamp* lamp = Lamp(index))
        lamp->update();
}

void cBLFContainer::BlfDrawItem(QPainter& dc, const CBlfLamp& lamp)
{
    const int i = lamp.Index();
    const QRect area = lamp.rect();
    // A lamp whose entry is no longer in the runtime table, or a theme without a lamp size, shows
    // the bare panel colour.
    if (!BlfIsRuntimeIndex(i) || m_theme.lampWidth <= 0 || m_theme.lampHeight <= 0) {
        dc.fillRect(area, m_theme.panelColor);
        return;
    }
    m_cache.Compose(m_theme);

    // Painting works on one copy, so a change made to the table meanwhile cannot mix two states in
    // one picture. The text references in the lines array below point into this copy.
    const blf_t e = BlfCopyEntry(i);
    BlfLookInput in;
    in.monitorMode = e.MonitorMode;
    in.dialMode = e.DialMode;
    in.presenceState = e.PresenceState;
    in.dialEver = e.DialEver;
    in.ringingSince = e.RingingSince;
    in.pressed = lamp.IsSelected();
    in.highlighted = m_hoverId == lamp.ControlId();
    in.windowDisabled = !lamp.isEnabled();
    // The clock and the line lookup are consulted only for a monitored entry that is alerting with
    // the ring alert switched on. Other lamps skip that work at each paint.
    if (in.monitorMode != 0 && in.presenceState == BLF_ALERT && AppSettings.BLFRingAlertMode != 0) {
        in.ringAlertMode = AppSettings.BLFRingAlertMode;
        in.ringAlertDelay = AppSettings.BLFRingAlertDelay;
        in.now = static_cast<std::int64_t>(std::time(nullptr));
        in.lineShowsExt = BlfLineShowsExt(e.Ext);
    }
    const BlfLookChoice look = BlfChooseLook(in);

    // Source mode replaces the pixels, transparency included, instead of blending with what was
    // there. The badge and the texts need normal blending, so the mode is set back afterwards.
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage& surface = m_cache.Surface(look.surface);
    if (surface.isNull())
        dc.fillRect(area, m_theme.panelColor);
    else
        dc.drawImage(0, 0, surface);
    dc.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const int badge = BlfBadgeSurface(AppSettings.BLFStateManualOverride, e.ForcedStatus);
    if (badge >= 0) {
        const QImage& b = m_cache.Surface(badge);
        // Right-aligned with a margin of 2: a badge 16 wide on a lamp picture 120 wide starts at x
        // 102.
        if (!b.isNull())
            dc.drawImage(m_theme.readyImageWidth - b.width() - 2, 2, b);
    }

    // A text needs both its entry's own flag and the global setting to be shown.
    const struct {
        bool show;
        const QString& text;
        const BlfTextStyle& style;
    } lines[] = {
        {e.ShowExt && AppSettings.ShowBLF_Ext, e.Ext, m_theme.ext},
        {e.ShowLabel && AppSettings.ShowBLF_Label1, e.Label, m_theme.label1},
        {e.ShowLabel2 && AppSettings.ShowBLF_Label2, e.Label2, m_theme.label2},
    };
    for (int n = 0; n < 3; ++n) {
        const auto& line = lines[n];
        if (!line.show || line.text.isEmpty())
            continue;
        dc.setFont(line.style.font);
        // The mask keeps each colour part within the 0 to 255 that QColor accepts.
        dc.setPen(QColor(line.style.R & 0xFF, line.style.G & 0xFF, line.style.B & 0xFF));
        // The glyphs as drawText would place them, without shaping the text again.
        const ShapedText& shaped = Shaped(i, n, line.text, line.style.font, dc.device());
        // The style gives the top of the text while glyph runs are drawn from the baseline, so the
        // ascent is added: Y 4, offset 1 and ascent 11 give 16.
        const QPointF baseline(line.style.X + look.textOffset, line.style.Y + look.textOffset + shaped.ascent);
        for (const QGlyphRun& run : shaped.glyphs)
            dc.drawGlyphRun(baseline, run);
    }
}

const cBLFContainer::ShapedText& cBLFContainer::Shaped(int lamp, int line, const QString& text, const QFont& font,
                                                       QPaintDevice* device)
{
    // Grows on demand to the highest lamp painted. Growing can move the elements, so a returned
    // reference is good only until the next call.
    if (m_shaped.size() <= static_cast<size_t>(lamp))
        m_shaped.resize(static_cast<size_t>(lamp) + 1);
    ShapedText& s = m_shaped[static_cast<size_t>(lamp)][static_cast<size_t>(line)];
    // Shaped text is reused while text and font are unchanged. A text that gave no glyphs is
    // shaped again each time.
    if (s.text == text && s.font == font && !s.glyphs.isEmpty())
        return s;
    s.text = text;
    s.font = font;
    s.ascent = QFontMetrics(font, device).ascent();
    QTextLayout layout(text, font, device);
    QTextOption option;
    // Without wrapping the whole text fits in the single line created below.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    s.glyphs = l.isValid() ? l.glyphRuns() : QList<QGlyphRun>();
    // Positions relative to the baseline.
    const qreal lineAscent = l.isValid() ? l.ascent() : 0;
    // The layout measures glyphs from the top of the line. Taking off the line's ascent puts the
    // baseline at 0: a glyph at y 12 in a line with ascent 12 moves to 0. The caller then adds the
    // font's own ascent, which can differ when a fallback font makes the line taller.
    for (QGlyphRun& run : s.glyphs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p.ry() -= lineAscent;
        run.setPositions(positions);
    }
    return s;
}

void cBLFContainer::OnMouseWheel(int delta)
{
    // Turning the wheel towards the user gives a negative delta and goes forward. A delta of 0, as
    // from a purely horizontal wheel, does nothing.
    if (delta < 0)
        NextPage();
    else if (delta > 0)
        PreviousPage();
}

void cBLFContainer::wheelEvent(QWheelEvent* e)
{
    OnMouseWheel(e->angleDelta().y());
    e->accept();
}

BOOL cBLFContainer::PreTranslateMessage(QKeyEvent* key)
{
    return consoleHost().PreTranslateMessage(key);
}

// ---- Gestures ----

void cBLFContainer::AddMouseSample(int screenX, qint64 timeMs)
{
    // The newest sample is at the front, so the cut to 10 drops the oldest: after 12 samples, the
    // third to the twelfth remain. BlfReleaseSpeed gets them in this order.
    m_samples.insert(m_samples.begin(), BlfMouseSample{screenX, timeMs});
    if (m_samples.size() > 10)
        m_samples.resize(10);
}

void cBLFContainer::OnBackgroundPressed(QPoint screen)
{
    m_pressPoint = screen;
    m_panLastX = screen.x();
    // A press on the background has no lamp to click or drag, so panning starts without the
    // timers.
    m_panning = true;
    m_draggingLamp = false;
    ReleaseDraggedLamp();
    m_samples.clear();
    // The press itself is the first sample, so even a short flick has a starting point to measure
    // from.
    AddMouseSample(screen.x(), QDateTime::currentMSecsSinceEpoch());
    Capture();
}

void cBLFContainer::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // This only arms the pan. mouseMoveEvent starts it once the pointer has travelled Qt's
        // drag distance.
        m_backgroundPressed = true;
        m_pressPoint = e->globalPosition().toPoint();
    }
    CDialog::mousePressEvent(e);
}

void cBLFContainer::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint screen = e->globalPosition().toPoint();
    if (m_backgroundPressed && !InGesture() && e->buttons().testFlag(Qt::LeftButton) &&
        (screen - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        // The drag detection of a press on the background: straight to panning.
        m_backgroundPressed = false;
        // Passes the press point rather than the current one. The move handled right below then
        // covers the whole distance: pressed at x 300 and now at 312, the content moves by 12.
        OnBackgroundPressed(m_pressPoint);
    }
    if (InGesture())
        OnMouseMove(e->buttons().testFlag(Qt::LeftButton), e->position().toPoint(), screen.x());
    CDialog::mouseMoveEvent(e);
}

void cBLFContainer::mouseReleaseEvent(QMouseEvent* e)
{
    m_backgroundPressed = false;
    if (e->button() == Qt::LeftButton && InGesture())
        OnLButtonUp();
    CDialog::mouseReleaseEvent(e);
}

void cBLFContainer::OnMouseMove(bool leftDown, QPoint pos, int screenX)
{
    const int x = pos.x(), y = pos.y();
    if (m_draggingLamp) {
        // The button came up without a release event reaching the panel, so the drag ends at this
        // move.
        if (!leftDown) {
            EndLampDrag();
            return;
        }
        if (!m_draggedLamp)
            return;
        const int lw = m_theme.lampWidth, lh = m_theme.lampHeight;
        // With a panel 800 wide, x above 795 goes forward and x below 5 goes back. Further moves
        // in the strip do nothing until the scroll has finished.
        if (m_currentPage < m_layout.pageCount && x > m_panelWidth - kEdge) {
            NextPage();
        } else if (m_currentPage > 0 && x < kEdge) {
            PreviousPage();
        } else if (y > m_panelHeight) {
            // The panel holds the mouse during the drag, so the tabs below it get no events of
            // their own. The tab under the pointer is looked up here, and its page is scrolled
            // into view.
            if (blfTab) {
                QWidget* under = blfTab->childAt(blfTab->mapFromGlobal(mapToGlobal(pos)));
                const int id = under ? ::GetDlgCtrlID(under) : 0;
                if (id >= BlfPageTabIdBase && id < BlfPageTabIdBase + BlfPageCount)
                    ScrollToPage(id - BlfPageTabIdBase);
            }
        } else if (x - lw / 4 > 0 && x < m_panelWidth && y - lh / 2 > 0 && y < m_panelHeight) {
            m_draggedLamp->setGeometry(x - lw / 2, y - lh / 2, lw, lh);
            m_draggedLamp->update();
            // The lamp is dropped into the grid at each move, not just at the release, so the
            // other lamps make room while it is still in the hand.
            const BlfDropResult drop = BlfDropLamp(m_grid, BlfRuntimeTable, m_lampCount, m_draggedLamp->Index(), x, y,
                                                   m_layout, lw, lh, m_currentPage);
            if (drop.moved)
                blfGridChanged = true;
            // RepositionLamps leaves the dragged lamp where the pointer put it.
            if (drop.relayout)
                RepositionLamps();
        }
        return;
    }
    if (m_panning) {
        if (!leftDown) {
            m_panning = false;
            ReleaseCapture();
            return;
        }
        AddMouseSample(screenX, QDateTime::currentMSecsSinceEpoch());
        const int dx = screenX - m_panLastX;
        m_panLastX = screenX;
        // The shift is limited to the first and last page start: at offset 950 with the last page
        // at 1000, a move of 80 to the left scrolls by 50.
        if (dx < 0 && m_scrollOffset < m_layout.lastPageStart)
            ScrollContent(std::min(-dx, m_layout.lastPageStart - m_scrollOffset));
        else if (dx > 0 && m_scrollOffset > 0)
            ScrollContent(-std::min(dx, m_scrollOffset));
    }
}

void cBLFContainer::OnLButtonUp()
{
    if (m_draggingLamp) {
        EndLampDrag();
        return;
    }
    if (!m_panning)
        return;
    ReleaseCapture();
    m_panning = false;
    // Read before the samples are cleared. A positive speed goes back and a negative one forward,
    // counted from the page where the pan began, because panning does not change m_currentPage.
    const int speed = BlfReleaseSpeed(m_samples);
    m_samples.clear();
    if (speed > 1) {
        PreviousPage();
    } else if (speed < -1) {
        NextPage();
    } else {
        // A slow release, with a speed from -1 to 1, settles on the page nearest to the offset
        // reached.
        m_currentPage = BlfNearestPage(m_scrollOffset, m_layout);
        ScrollToPage(m_currentPage);
    }
}

void cBLFContainer::EndLampDrag()
{
    // Cleared before RepositionLamps, which would otherwise leave the lamp at the pointer instead
    // of moving it into its cell.
    m_draggingLamp = false;
    ReleaseCapture();
    ReleaseDraggedLamp();
    RepositionLamps();
    blfGridChanged = true;
}

bool cBLFContainer::event(QEvent* e)
{
    // The panel loses the mouse when its window stops being the active one
    // (another window or a box took over) or when it is hidden (another view,
    // the compact window): a gesture ends there, as at the loss of the capture.
    if ((e->type() == QEvent::WindowDeactivate || e->type() == QEvent::Hide) && (m_captured || InGesture()))
        OnCaptureChanged();
    return CDialog::event(e);
}

void cBLFContainer::OnCaptureChanged()
{
    // Ends a gesture without the page scroll of a normal release: a pan stays at the offset
    // reached. A dragged lamp goes to its last cell, and moves made on the way were already marked
    // in OnMouseMove.
    m_panning = false;
    if (m_draggingLamp) {
        m_draggingLamp = false;
        ReleaseDraggedLamp();
        RepositionLamps();
    }
    ReleaseCapture();
}

void cBLFContainer::RepositionLamps()
{
    // Unlike LayoutLamps, this keeps the page and the scroll offset, so lamps can be rearranged in
    // the middle of a drag. It is reached only from a lamp drag, which needs manual layout.
    if (!m_themeLoaded || m_theme.lampWidth <= 0 || m_theme.lampHeight <= 0)
        return;
    if (AppSettings.BLFCompact_Y)
        BlfCompactRows(m_grid, BlfRuntimeTable, m_lampCount);
    for (int i = 0; i < m_lampCount; ++i) {
        if (m_lamps[i] == m_draggedLamp && m_draggingLamp)
            continue; // stays in the hand
        const blf_t& e = BlfRuntimeTable[i];
        // An entry without a valid grid cell keeps its present place.
        if (!BlfGrid::Contains(e.GridPosX, e.GridPosY))
            continue;
        const QPoint at = BlfManualPosition(m_layout, m_theme.lampWidth, m_theme.lampHeight, e, m_scrollOffset);
        m_lamps[i]->setGeometry(QRect(at, QSize(m_theme.lampWidth, m_theme.lampHeight)));
        // Shown when its row fits the panel and its page exists. With 6 columns to a page, column
        // 13 is on page 13 / 6 = 2, the third.
        m_lamps[i]->setVisible(e.GridPosY < m_layout.rows && e.GridPosX / m_layout.columns < BlfPageCount);
        m_lamps[i]->update();
    }
}

// ---- Redraw entry point ----

namespace {

// Lamps waiting for their redraw. A burst (a presence server reporting every
// extension at once) is invalidated in slices, each painted before the next
// is asked for, so the user-interface thread never paints the whole field in
// one go.
constexpr int kRedrawSlice = 100;
// True while a flush is posted and has not begun, so a burst of requests posts a single one.
std::atomic<bool> redrawQueued{false};
std::array<std::atomic<bool>, BlfTableSize> redrawPending{};

void flushPendingRedraws()
{
    // Cleared before the scan. A request arriving during the scan then posts a new flush; cleared
    // afterwards, a lamp already passed could stay marked with no flush to come.
    redrawQueued.store(false);
    int done = 0;
    for (int i = 0; i < BlfTableSize; ++i) {
        if (!redrawPending[i].load(std::memory_order_relaxed))
            continue;
        // The check comes when another marked lamp is found after a full slice: 250 marked lamps
        // take three passes of 100, 100 and 50, while exactly 100 need no second one.
        if (done == kRedrawSlice) {
            // The rest after the slice just asked for has been painted: a
            // zero timer runs once the posted paint request is handled.
            if (!redrawQueued.exchange(true))
                QTimer::singleShot(0, qApp, &flushPendingRedraws);
            return;
        }
        // The mark is removed before the redraw is asked for, so a later change marks the lamp
        // again. Without a panel the request is simply dropped.
        redrawPending[i].store(false);
        if (blfContainer)
            blfContainer->RedrawLamp(i);
        ++done;
    }
}

} // namespace

void RedrawBlfButton(int entry)
{
    // Any thread: the panel pointer is read only on the user-interface thread
    // (flushPendingRedraws), where the main window also clears it.
    if (entry < 0 || entry >= BlfTableSize || !QCoreApplication::instance())
        return;
    // The mark must be set before the flag is tested: if a flush is already queued, it will find
    // this entry in its scan.
    redrawPending[entry].store(true);
    // Only the caller that turns the flag on posts the flush. The queued connection runs it later
    // on the thread of the application object, whichever thread this is.
    if (!redrawQueued.exchange(true))
        QMetaObject::invokeMethod(qApp, &flushPendingRedraws, Qt::QueuedConnection);
}
