// The lamp grid's arithmetic, free of windows: columns and rows of a page,
// the occupancy grid of the manual layout, the placement of unplaced entries,
// compacting, the lamp positions and pages of both layouts, the page-scroll
// step, the drop of a dragged lamp, the release speed of a pan and the page a
// released pan settles on. Every index is bounded: nothing here writes outside
// the grid, the page table or the entry table, and nothing divides by a lamp
// or a panel size of 0.
#pragma once

#include "foundation/BlfTypes.h"

#include <QPoint>

#include <array>
#include <vector>

constexpr int BlfGridColumns = 1000;
constexpr int BlfGridRows = 100;

// blfGrid: [column][row] holds a runtime index or -1.
class BlfGrid {
public:
    BlfGrid() : m_cells(BlfGridColumns * BlfGridRows, -1) {}
    static bool Contains(int column, int row)
    {
        return column >= 0 && column < BlfGridColumns && row >= 0 && row < BlfGridRows;
    }
    // -1 outside the grid.
    int At(int column, int row) const { return Contains(column, row) ? m_cells[column * BlfGridRows + row] : -1; }
    // Ignored outside the grid.
    void Set(int column, int row, int value)
    {
        if (Contains(column, row))
            m_cells[column * BlfGridRows + row] = value;
    }
    void Clear() { std::fill(m_cells.begin(), m_cells.end(), -1); }

private:
    std::vector<int> m_cells;
};

// Columns and rows of a page: panel / lamp - spacing, each 0 when the lamp
// size is 0 (no lamp picture).
struct BlfGridSize {
    int columns = 0;
    int rows = 0;
};
BlfGridSize BlfComputeGridSize(int panelWidth, int panelHeight, int lampWidth, int lampHeight, int spacing);

// Fills the grid from the entries' positions (a later entry wins a shared
// cell; a position outside the grid counts as not placed) and places the
// unplaced entries column by column from the column after the highest placed
// one (column 1 when none is placed), `rows` to a column (at least 1, at most
// BlfGridRows). An entry that would land past the last column stays unplaced
// (-1, -1).
void BlfFillGrid(BlfGrid& grid, blf_t* entries, int count, int rows);

// Closes every column up towards row 0, keeping the lamps' order.
void BlfCompactRows(BlfGrid& grid, blf_t* entries, int count);

// What a layout gives the panel.
struct BlfPanelLayout {
    int columns = 1, rows = 1;
    int lampsPerPage = 0;
    int gapX = 0, gapY = 0;
    int pageCount = 0;
    std::array<int, BlfPageCount> pageStart{};
    int lastPageStart = 0;
    // Per entry: its position in page-0 coordinates (no scroll), and whether
    // it has a place on the ten pages (false: the lamp is hidden).
    std::vector<QPoint> positions;
    std::vector<bool> shown;
};

struct BlfLayoutInput {
    int panelWidth = 0, panelHeight = 0;
    int lampWidth = 0, lampHeight = 0;
    int columns = 0, rows = 0; // from BlfComputeGridSize
    bool manual = false;       // BLFSortBy 4
};

// Lays out entries 0..count-1 and sets their PageIndex (-1 for a lamp that
// has no place on the ten pages). The panel must have a lamp size above 0.
BlfPanelLayout BlfComputeLayout(const BlfLayoutInput& in, blf_t* entries, int count);

// Position of a lamp of the manual layout at the current scroll (the start of
// the current page subtracted).
QPoint BlfManualPosition(const BlfPanelLayout& layout, int lampWidth, int lampHeight, const blf_t& e, int pageStart);

// One step of the page-scroll animation towards target.
struct BlfScrollStep {
    int shift = 0;     // pixels the content moves: > 0 to the left, < 0 to the right
    int nextDelay = 0; // ms until the next step; 0 when the scroll has arrived (or cannot move)
};
BlfScrollStep BlfNextScrollStep(int offset, int target, int lastPageStart);

// The cell under (x, y) of the current page, and what a drop there does.
struct BlfDropResult {
    bool moved = false;    // the lamp took a new cell
    bool relayout = false; // other lamps moved too
};
// Drops lamp `lamp` at (x, y) (panel coordinates of the current page). A
// target outside the grid or below the page's rows, or an insert into a column
// whose last row of the page is taken, leaves everything as it was.
BlfDropResult BlfDropLamp(BlfGrid& grid, blf_t* entries, int count, int lamp, int x, int y, const BlfPanelLayout& layout,
                          int lampWidth, int lampHeight, int currentPage);

// One cursor sample of a pan: screen x and time in milliseconds.
struct BlfMouseSample {
    int x = 0;
    qint64 timeMs = 0;
};
// Release speed of a pan from the last ten samples, newest first: 0 with fewer
// than ten samples or when they span no time, else trunc((x0 - x9) / (t0 -
// t9)) x 10.
int BlfReleaseSpeed(const std::vector<BlfMouseSample>& newestFirst);
// The page whose start is nearest to offset (the lower page on a tie); 0 with no pages.
int BlfNearestPage(int offset, const BlfPanelLayout& layout);
