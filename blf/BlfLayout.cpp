/*
 * Computes where lamps go, from the page's size in cells to pixel positions, scroll steps and
 * drops. For the manual layout, BlfFillGrid gives entries a cell, BlfComputeLayout turns cells
 * into positions and pages, and BlfDropLamp changes cells, after which relayout tells whether the
 * layout must be computed again. The automatic layout ignores the cells and follows entry order. A
 * cell is recorded twice, in the grid and in the entry's GridPosX and GridPosY, and code that
 * moves a lamp has to update both.
 */
#include "blf/BlfLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Integer division drops a partly fitting lamp: a panel of 650, lamps of 100 and spacing 1 give 5
// columns. A large spacing can make the result negative; BlfComputeLayout raises it to at least 1.
BlfGridSize BlfComputeGridSize(int panelWidth, int panelHeight, int lampWidth, int lampHeight, int spacing)
{
    BlfGridSize size;
    if (lampWidth > 0)
        size.columns = panelWidth / lampWidth - spacing;
    if (lampHeight > 0)
        size.rows = panelHeight / lampHeight - spacing;
    return size;
}

// Works in two passes, because the first free column is known only after all placed entries have
// been seen. With column 3 the highest and 4 rows, five unplaced entries take column 4, rows 0 to
// 3, then column 5, row 0. These columns are empty, so no placed lamp is overwritten.
void BlfFillGrid(BlfGrid& grid, blf_t* entries, int count, int rows)
{
    grid.Clear();
    count = std::clamp(count, 0, BlfTableSize);
    int highest = -1;
    for (int i = 0; i < count; ++i) {
        blf_t& e = entries[i];
        if (e.GridPosX == -1 || e.GridPosY == -1)
            continue;
        if (!BlfGrid::Contains(e.GridPosX, e.GridPosY)) {
            // A stored position with no cell is placed again like an unplaced one.
            e.GridPosX = e.GridPosY = -1;
            continue;
        }
        grid.Set(e.GridPosX, e.GridPosY, i);
        highest = std::max(highest, e.GridPosX);
    }
    const int perColumn = std::clamp(rows, 1, BlfGridRows);
    int column = highest < 0 ? 1 : highest + 1;
    int row = 0;
    for (int i = 0; i < count; ++i) {
        blf_t& e = entries[i];
        if (e.GridPosX != -1 && e.GridPosY != -1)
            continue;
        // Both coordinates are reset, since an entry with only one of them at -1 also arrives
        // here.
        if (column >= BlfGridColumns) {
            e.GridPosX = e.GridPosY = -1;
            continue;
        }
        e.GridPosX = column;
        e.GridPosY = row;
        grid.Set(column, row, i);
        if (++row >= perColumn) {
            row = 0;
            ++column;
        }
    }
}

// Row numbers only shrink: lamps in rows 0, 2 and 5 end in 0, 1 and 2. Since free never passes
// row, the target cell is always empty when a lamp moves.
void BlfCompactRows(BlfGrid& grid, blf_t* entries, int count)
{
    for (int column = 0; column < BlfGridColumns; ++column) {
        int free = 0;
        for (int row = 0; row < BlfGridRows; ++row) {
            const int k = grid.At(column, row);
            if (k < 0)
                continue;
            if (row != free) {
                grid.Set(column, free, k);
                grid.Set(column, row, -1);
                // The grid may hold indexes from a longer table, so the entry is touched only when
                // it lies within count.
                if (k < count)
                    entries[k].GridPosY = free;
            }
            ++free;
        }
    }
}

BlfPanelLayout BlfComputeLayout(const BlfLayoutInput& in, blf_t* entries, int count)
{
    BlfPanelLayout out;
    count = std::clamp(count, 0, BlfTableSize);
    out.columns = std::max(in.columns, 1);
    out.rows = std::clamp(in.rows, 1, BlfGridRows);
    out.positions.assign(count, QPoint());
    out.shown.assign(count, false);
    out.lampsPerPage = in.manual ? 0 : out.columns * out.rows;
    if (in.lampWidth <= 0 || in.lampHeight <= 0)
        return out; // no lamp picture: no lamp and no page
    // Rounds up: 25 lamps at 12 per page give (25 + 11) / 12 = 3 pages.
    if (!in.manual)
        out.pageCount = count == 0 ? 0 : std::min((count + out.lampsPerPage - 1) / out.lampsPerPage, BlfPageCount);
    if (in.panelWidth <= 0 || in.panelHeight <= 0)
        return out;
    // Spare space is shared among the columns: a panel of 500 with 4 lamps of 100 leaves gaps of
    // 25. More lamps than fit give 0, never an overlap.
    out.gapX = std::max((in.panelWidth - out.columns * in.lampWidth) / out.columns, 0);
    out.gapY = std::max((in.panelHeight - out.rows * in.lampHeight) / out.rows, 0);

    if (in.manual) {
        int highestPage = -1;
        for (int i = 0; i < count; ++i) {
            blf_t& e = entries[i];
            const bool placed = BlfGrid::Contains(e.GridPosX, e.GridPosY);
            // With 4 columns to a page, grid column 9 belongs to page 2.
            const int page = placed ? e.GridPosX / out.columns : -1;
            if (!placed || page >= BlfPageCount || e.GridPosY >= out.rows) {
                // No cell, beyond the tenth page or below the page: no place to show it.
                e.PageIndex = placed && page < BlfPageCount ? page : -1;
                // A lamp below the visible rows stays hidden, yet its page still counts towards
                // pageCount.
                if (placed && page < BlfPageCount)
                    highestPage = std::max(highestPage, page);
                continue;
            }
            e.PageIndex = page;
            highestPage = std::max(highestPage, page);
            // Half a gap stands left of the first column, so each page is exactly columns x (lamp
            // + gap) wide and its start is a plain multiple of that.
            out.positions[i] = QPoint(out.gapX / 2 + (in.lampWidth + out.gapX) * e.GridPosX,
                                      out.gapY + (in.lampHeight + out.gapY) * e.GridPosY);
            out.shown[i] = true;
        }
        out.pageCount = highestPage + 1;
        for (int p = 0; p < out.pageCount; ++p)
            out.pageStart[p] = p * out.columns * (in.lampWidth + out.gapX);
    } else {
        int x = out.gapX / 2, y = out.gapY, page = 0;
        for (int i = 0; i < count; ++i) {
            blf_t& e = entries[i];
            if (page >= BlfPageCount) {
                e.PageIndex = -1;
                continue;
            }
            out.positions[i] = QPoint(x, y);
            out.shown[i] = true;
            e.PageIndex = page;
            // Tests the bottom edge of the next lamp down, not of this one. With height 200, lamps
            // of 40 and gap 10, y runs 10, 60, 110, 160, and then a new column begins.
            if (y + 2 * in.lampHeight + out.gapY <= in.panelHeight) {
                y += in.lampHeight + out.gapY;
            } else {
                y = out.gapY;
                x += in.lampWidth + out.gapX;
                // The second condition keeps an exactly full last page from opening an empty one.
                if ((i + 1) % out.lampsPerPage == 0 && i + 1 < count) {
                    ++page;
                    // x already stands at the next column, so taking off the half gap gives the
                    // page's left edge: 512 - 12 = 500 for four columns of 125.
                    if (page < BlfPageCount)
                        out.pageStart[page] = x - out.gapX / 2;
                }
            }
        }
    }
    out.lastPageStart = out.pageCount >= 2 ? out.pageStart[out.pageCount - 1] : 0;
    return out;
}

QPoint BlfManualPosition(const BlfPanelLayout& layout, int lampWidth, int lampHeight, const blf_t& e, int pageStart)
{
    return QPoint(layout.gapX / 2 + (lampWidth + layout.gapX) * e.GridPosX - pageStart,
                  layout.gapY + (lampHeight + layout.gapY) * e.GridPosY);
}

// Moves a quarter of the remaining distance, so the scroll slows down as it arrives. From 0 to 500
// the first step is 125 with a delay of 40; at 400 it is 25 with a delay of 20. The minimum of 2
// prevents a standstill near the end, and the limit to the distance prevents overshooting the
// target.
BlfScrollStep BlfNextScrollStep(int offset, int target, int lastPageStart)
{
    BlfScrollStep s;
    const int d = offset - target;
    const int step = std::max(std::abs(d / 4), 2);
    if (d < 0 && offset < lastPageStart)
        s.shift = std::min(step, -d);
    else if (d > 0 && offset > 0)
        s.shift = -std::min(step, d);
    // Only a step that moved may be followed by another: a target the offset
    // cannot reach ends the animation instead of ticking for ever.
    if (s.shift != 0 && offset + s.shift != target)
        s.nextDelay = step > 100 ? 40 : 20;
    return s;
}

BlfDropResult BlfDropLamp(BlfGrid& grid, blf_t* entries, int count, int lamp, int x, int y, const BlfPanelLayout& layout,
                          int lampWidth, int lampHeight, int currentPage)
{
    BlfDropResult r;
    const int cellWidth = lampWidth + layout.gapX;
    const int cellHeight = lampHeight + layout.gapY;
    if (lamp < 0 || lamp >= count || cellWidth <= 0 || cellHeight <= 0 || x < 0 || y < 0)
        return r;
    // x and y are relative to the visible page, so the columns of the pages before it are added;
    // rows need no such shift.
    const int tx = x / cellWidth + currentPage * layout.columns;
    const int ty = y / cellHeight;
    if (!BlfGrid::Contains(tx, ty) || ty >= layout.rows || tx / layout.columns >= BlfPageCount)
        return r;
    blf_t& L = entries[lamp];
    const int ox = L.GridPosX, oy = L.GridPosY;
    if (tx == ox && ty == oy)
        return r;
    const int k = grid.At(tx, ty);
    const int lastRow = layout.rows - 1;
    if (k >= 0 && tx != ox && grid.At(tx, lastRow) >= 0)
        return r; // the column is full down to the page's last row: no room to push into
    // When entries share a cell the grid names only one of them, so the cell is cleared only if it
    // really holds this lamp.
    if (grid.At(ox, oy) == lamp)
        grid.Set(ox, oy, -1);
    // Within one column the two lamps swap cells; the rest of the column stays.
    if (k >= 0 && k < count && tx == ox) {
        grid.Set(ox, oy, k);
        entries[k].GridPosY = oy;
        r.relayout = true;
    } else if (k >= 0 && k < count) {
        // Runs from the bottom up so that each lamp moves into a cell already vacated. Dropping on
        // row 1 with rows 1 to 3 taken moves 3 to 4, 2 to 3 and 1 to 2. The earlier check of the
        // last row guarantees the space.
        for (int row = lastRow - 1; row >= ty; --row) {
            const int m = grid.At(tx, row);
            if (m < 0)
                continue;
            grid.Set(tx, row + 1, m);
            grid.Set(tx, row, -1);
            if (m < count)
                entries[m].GridPosY = row + 1;
        }
        r.relayout = true;
    } else if (tx != ox) {
        // No other entry changed here, but a new column can mean another page, and PageIndex and
        // the page count are set only by BlfComputeLayout.
        r.relayout = true;
    }
    grid.Set(tx, ty, lamp);
    L.GridPosX = tx;
    L.GridPosY = ty;
    r.moved = true;
    return r;
}

int BlfReleaseSpeed(const std::vector<BlfMouseSample>& newestFirst)
{
    if (newestFirst.size() < 10)
        return 0;
    const BlfMouseSample& n = newestFirst[0];
    const BlfMouseSample& o = newestFirst[9];
    if (n.timeMs == o.timeMs)
        return 0;
    // Truncation comes before the factor 10, so results are multiples of 10 and slow pans give 0:
    // 200 pixels in 90 ms give 20, 80 pixels in 90 ms give 0.
    return static_cast<int>(std::trunc(double(n.x - o.x) / double(n.timeMs - o.timeMs))) * 10;
}

int BlfNearestPage(int offset, const BlfPanelLayout& layout)
{
    int best = 0;
    int bestDistance = 65535;
    for (int p = 0; p < layout.pageCount && p < BlfPageCount; ++p) {
        const int distance = std::abs(layout.pageStart[p] - offset);
        // The strict comparison keeps the earlier page on a tie: with starts 0 and 500, an offset
        // of 250 settles on page 0.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = p;
        }
    }
    return best;
}
