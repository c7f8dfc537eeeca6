// The lamp grid's arithmetic as tables: page size, both layouts and their
// pages, placement of unplaced lamps, compacting, the scroll animation's
// steps, drops, the release speed and the settling page - with the bounds of
// the grid, the page table and a lamp size of 0.
#include "blf/BlfLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<blf_t> entries(int n)
{
    // IDs start at 1, so an ID is never equal to its entry's index. The grid positions stay at the
    // defaults of blf_t, which BlfFillGrid takes as not yet placed.
    std::vector<blf_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i].ID = i + 1;
    return v;
}

void place(blf_t& e, int x, int y)
{
    e.GridPosX = x;
    e.GridPosY = y;
}

} // namespace

TEST(BlfLayout, GridSizeFollowsPanelLampAndSpacing)
{
    // Without spacing the sizes are plain integer divisions: 800 / 100 is 8 columns and 600 / 50
    // is 12 rows. Spacing 1 gives up one column and one row, whose room is then shared out as
    // gaps. A panel smaller than one lamp gets 0 of both.
    struct Case {
        int w, h, lw, lh, spacing, columns, rows;
    } cases[] = {
        {800, 600, 100, 50, 0, 8, 12},
        {800, 600, 100, 50, 1, 7, 11},
        {800, 600, 0, 0, 0, 0, 0}, // no lamp picture: no division
        {50, 20, 100, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const BlfGridSize s = BlfComputeGridSize(c.w, c.h, c.lw, c.lh, c.spacing);
        EXPECT_EQ(s.columns, c.columns) << c.w << "x" << c.h << " spacing " << c.spacing;
        EXPECT_EQ(s.rows, c.rows);
    }
}

TEST(BlfLayout, GapsAndFirstLampWithSpacing)
{
    auto v = entries(1);
    // The input holds the panel's width and height, the lamp's width and height, columns, rows and
    // the flag for the manual layout. Seven lamps leave 100 of 800 pixels, and 100 / 7 is 14;
    // eleven rows leave 50 of 600, and 50 / 11 is 4. The first lamp stands at 7, half of gapX, but
    // at the whole gapY of 4.
    const BlfPanelLayout l = BlfComputeLayout({800, 600, 100, 50, 7, 11, false}, v.data(), 1);
    EXPECT_EQ(l.gapX, 14);
    EXPECT_EQ(l.gapY, 4);
    EXPECT_EQ(l.positions[0], QPoint(7, 4));
}

TEST(BlfLayout, AutomaticLayoutCutsPagesOfWholeColumns)
{
    // A page holds 8 x 12 = 96 lamps, filled column by column. Entry 96 therefore falls into
    // column 96 / 12 = 8, row 0, which is x = 800 and the start of page 1.
    auto v = entries(100);
    const BlfPanelLayout l = BlfComputeLayout({800, 600, 100, 50, 8, 12, false}, v.data(), 100);
    EXPECT_EQ(l.lampsPerPage, 96);
    EXPECT_EQ(l.pageCount, 2);
    EXPECT_EQ(v[95].PageIndex, 0);
    EXPECT_EQ(v[96].PageIndex, 1);
    EXPECT_EQ(l.positions[96], QPoint(800, 0)) << "column 8 counted from the left of page 0";
    EXPECT_EQ(l.pageStart[1], 800);
    EXPECT_EQ(l.lastPageStart, 800);

    // Exactly one full page must not open an empty second one.
    auto exact = entries(96);
    const BlfPanelLayout one = BlfComputeLayout({800, 600, 100, 50, 8, 12, false}, exact.data(), 96);
    EXPECT_EQ(one.pageCount, 1);
    EXPECT_EQ(one.lastPageStart, 0);
    EXPECT_EQ(exact[95].PageIndex, 0);
}

TEST(BlfLayout, AutomaticLayoutBeyondTenPagesHidesTheRest)
{
    // 2 lamps a page, 25 entries: pages 0..9 hold 20, the other 5 have no page.
    auto v = entries(25);
    const BlfPanelLayout l = BlfComputeLayout({100, 100, 100, 50, 1, 2, false}, v.data(), 25);
    EXPECT_EQ(l.pageCount, 10);
    EXPECT_TRUE(l.shown[19]);
    EXPECT_EQ(v[19].PageIndex, 9);
    // Entry 20 would belong to page 10, one past the table. Such entries are marked twice, by
    // shown and by a PageIndex of -1, so that neither keeps a page it does not have.
    for (int i = 20; i < 25; ++i) {
        EXPECT_FALSE(l.shown[i]);
        EXPECT_EQ(v[i].PageIndex, -1);
    }
}

TEST(BlfLayout, UnplacedLampsFillFromColumnOneOrAfterTheHighestPlaced)
{
    BlfGrid grid;
    auto v = entries(5);
    // The last argument is the number of rows in a column. With 2 rows, entry i goes to column 1 +
    // i / 2 and row i % 2, so entry 4 lands in column 3, row 0.
    BlfFillGrid(grid, v.data(), 5, 2);
    const int expected[5][2] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v[i].GridPosX, expected[i][0]) << i;
        EXPECT_EQ(v[i].GridPosY, expected[i][1]) << i;
        EXPECT_EQ(grid.At(expected[i][0], expected[i][1]), i);
    }
    EXPECT_EQ(grid.At(0, 0), -1) << "column 0 stays empty";

    auto w = entries(3);
    place(w[0], 4, 2);
    place(w[1], 4, 2); // the later entry wins the cell
    // Entry 2 has no position and starts a new column after the highest one in use, so 4 becomes
    // 5, although column 4 still has free rows.
    BlfFillGrid(grid, w.data(), 3, 12);
    EXPECT_EQ(grid.At(4, 2), 1);
    EXPECT_EQ(w[2].GridPosX, 5);
    EXPECT_EQ(w[2].GridPosY, 0);
}

TEST(BlfLayout, StoredPositionsOutsideTheGridArePlacedAgain)
{
    BlfGrid grid;
    auto v = entries(4);
    // Valid columns are 0 to 999 and valid rows 0 to 99. The first three positions each break one
    // bound and count as unplaced. The fourth is kept in column 2, so the others line up in column
    // 3, rows 0 to 2.
    place(v[0], 1000, 0);
    place(v[1], 3, 100);
    place(v[2], -5, 2);
    place(v[3], 2, 1);
    BlfFillGrid(grid, v.data(), 4, 12);
    EXPECT_EQ(grid.At(2, 1), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].GridPosX, 3) << i;
        EXPECT_EQ(v[i].GridPosY, i);
    }
    // Outside the grid At gives -1, the same answer as for an empty cell, and Set writes nothing.
    EXPECT_EQ(grid.At(-1, 0), -1);
    grid.Set(1000, 0, 7); // ignored
    EXPECT_EQ(grid.At(999, 99), -1);
}

TEST(BlfLayout, PlacementPastTheLastColumnLeavesLampsUnplaced)
{
    BlfGrid grid;
    auto v = entries(3);
    // With one row per column each lamp needs a column of its own. Entry 1 takes 999, the last;
    // entry 2 would need 1000 and keeps -1 for both coordinates.
    place(v[0], 998, 0);
    BlfFillGrid(grid, v.data(), 3, 1);
    EXPECT_EQ(v[1].GridPosX, 999);
    EXPECT_EQ(v[2].GridPosX, -1);
    EXPECT_EQ(v[2].GridPosY, -1);
}

TEST(BlfLayout, CompactingClosesColumnsUpInOrder)
{
    BlfGrid grid;
    auto v = entries(3);
    place(v[0], 2, 0);
    place(v[1], 2, 3);
    place(v[2], 2, 7);
    BlfFillGrid(grid, v.data(), 3, 12);
    // Rows 0, 3 and 7 become 0, 1 and 2. The entries and the grid must change together, and the
    // cell a lamp has left must be empty afterwards.
    BlfCompactRows(grid, v.data(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].GridPosY, i);
        EXPECT_EQ(grid.At(2, i), i);
    }
    EXPECT_EQ(grid.At(2, 7), -1);
}

TEST(BlfLayout, ManualLayoutPagesFollowColumns)
{
    auto v = entries(3);
    place(v[0], 0, 0);
    place(v[1], 9, 2); // page 1 with 8 columns
    place(v[2], 100, 0); // page 12: beyond the page table
    // A lamp's page is its column divided by the columns of a page: 9 / 8 is page 1, while 100 / 8
    // is page 12 and has no place in the table. The hidden lamp does not raise the page count,
    // which stays at 2.
    const BlfPanelLayout l = BlfComputeLayout({800, 600, 100, 50, 8, 12, true}, v.data(), 3);
    EXPECT_EQ(l.lampsPerPage, 0);
    EXPECT_EQ(l.pageCount, 2);
    EXPECT_EQ(v[1].PageIndex, 1);
    EXPECT_EQ(l.positions[1], QPoint(900, 100));
    EXPECT_EQ(l.pageStart[1], 800);
    EXPECT_FALSE(l.shown[2]);
    EXPECT_EQ(v[2].PageIndex, -1);
    // The manual position is taken relative to the scroll offset: column 9 lies at 900, less 800
    // leaves 100.
    EXPECT_EQ(BlfManualPosition(l, 100, 50, v[1], 800), QPoint(100, 100));
}

TEST(BlfLayout, ZeroLampSizeLaysNothingOut)
{
    auto v = entries(5);
    const BlfPanelLayout l = BlfComputeLayout({800, 600, 0, 0, 0, 0, false}, v.data(), 5);
    EXPECT_EQ(l.gapX, 0);
    for (bool shown : l.shown)
        EXPECT_FALSE(shown);
    BlfGrid grid;
    // A drop turns pixels into cells by dividing by the lamp size, so a size of 0 has to be turned
    // down before that.
    EXPECT_FALSE(BlfDropLamp(grid, v.data(), 5, 0, 10, 10, l, 0, 0, 0).moved);
}

TEST(BlfLayout, ScrollSlowsDownTowardsThePage)
{
    std::vector<std::pair<int, int>> steps; // shift, next delay
    int offset = 0;
    // The guard bounds the loop, so an animation that does not end fails the checks below and does
    // not hang the test.
    for (int guard = 0; guard < 100; ++guard) {
        const BlfScrollStep s = BlfNextScrollStep(offset, 800, 800);
        offset += s.shift;
        steps.push_back({s.shift, s.nextDelay});
        if (s.nextDelay == 0)
            break;
    }
    ASSERT_GE(steps.size(), 5u);
    // Each step is a quarter of the distance left, rounded down: 800 gives 200, 600 gives 150, 450
    // gives 112 and 338 gives 84. The delay drops from 40 to 20 on the way, and a delay of 0 marks
    // the last step.
    EXPECT_EQ(steps[0], std::make_pair(200, 40));
    EXPECT_EQ(steps[1], std::make_pair(150, 40));
    EXPECT_EQ(steps[2], std::make_pair(112, 40));
    EXPECT_EQ(steps[3], std::make_pair(84, 20));
    EXPECT_EQ(offset, 800);
    EXPECT_EQ(steps.back().second, 0);

    const BlfScrollStep back = BlfNextScrollStep(800, 0, 800);
    EXPECT_EQ(back.shift, -200);
    // A target the offset cannot reach ends the animation at once.
    EXPECT_EQ(BlfNextScrollStep(800, 1600, 800).nextDelay, 0);
    // Only 2 pixels are left here, and a quarter of that would round to 0 and never arrive, so the
    // rest is taken in one step.
    EXPECT_EQ(BlfNextScrollStep(3, 1, 800).shift, -2);
}

TEST(BlfLayout, DropSwapsInsertsOrMoves)
{
    // 8 columns x 4 rows of 100 x 50, no gaps.
    BlfPanelLayout l;
    l.columns = 8;
    l.rows = 4;
    struct Case {
        const char* name;
        int x, y;          // drop point
        bool moved, relayout;
        std::vector<std::pair<int, int>> after; // positions of lamps 0..3
    } cases[] = {
        {"same cell", 10, 10, false, false, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"occupied cell of its own column: swap", 10, 60, true, true, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
        {"occupied cell of another column: insert", 110, 10, true, true, {{1, 0}, {0, 1}, {1, 1}, {1, 2}}},
        {"free cell of its own column: only the lamp", 10, 160, true, false, {{0, 3}, {0, 1}, {1, 0}, {1, 1}}},
        {"free cell of another column", 210, 10, true, true, {{2, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"below the page's rows", 10, 210, false, false, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // A drop changes entries and grid, so each row starts from fresh ones. Lamp 0 is the one
        // dragged; the point 110, 10 is column 1, row 0, where the insert pushes lamps 2 and 3
        // down to rows 1 and 2.
        auto v = entries(4);
        place(v[0], 0, 0);
        place(v[1], 0, 1);
        place(v[2], 1, 0);
        place(v[3], 1, 1);
        BlfGrid grid;
        BlfFillGrid(grid, v.data(), 4, 4);
        const BlfDropResult r = BlfDropLamp(grid, v.data(), 4, 0, c.x, c.y, l, 100, 50, 0);
        EXPECT_EQ(r.moved, c.moved) << c.name;
        EXPECT_EQ(r.relayout, c.relayout) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].GridPosX, c.after[i].first) << c.name << " lamp " << i;
            EXPECT_EQ(v[i].GridPosY, c.after[i].second) << c.name << " lamp " << i;
            // The grid must name the same lamp as the entry's own position, or a later drop would
            // act on the wrong one.
            EXPECT_EQ(grid.At(v[i].GridPosX, v[i].GridPosY), i) << c.name << " lamp " << i;
        }
    }
}

TEST(BlfLayout, DropIntoAFullColumnOrOffTheGridChangesNothing)
{
    BlfPanelLayout l;
    l.columns = 8;
    l.rows = 2;
    auto v = entries(3);
    place(v[0], 0, 0);
    place(v[1], 1, 0);
    place(v[2], 1, 1); // column 1 full on a page of two rows
    BlfGrid grid;
    BlfFillGrid(grid, v.data(), 3, 2);
    // Inserting at the top of column 1 would push lamp 2 to row 2, beyond the two rows. The drop
    // must be refused before anything is shifted, which the next three checks confirm.
    EXPECT_FALSE(BlfDropLamp(grid, v.data(), 3, 0, 110, 10, l, 100, 50, 0).moved);
    EXPECT_EQ(grid.At(0, 0), 0);
    EXPECT_EQ(grid.At(1, 1), 2);
    EXPECT_EQ(v[2].GridPosY, 1);
    // Page 200 lies beyond column 999.
    EXPECT_FALSE(BlfDropLamp(grid, v.data(), 3, 0, 10, 10, l, 100, 50, 200).moved);
    EXPECT_FALSE(BlfDropLamp(grid, v.data(), 3, 0, -10, 10, l, 100, 50, 0).moved);
    EXPECT_FALSE(BlfDropLamp(grid, v.data(), 3, 7, 10, 10, l, 100, 50, 0).moved) << "no such lamp";
}

TEST(BlfLayout, ReleaseSpeedAndSettlingPage)
{
    auto samples = [](int dxPerSample, int dtPerSample, int n) {
        std::vector<BlfMouseSample> v;
        for (int i = 0; i < n; ++i)
            v.push_back({1000 - i * dxPerSample, 5000 - i * dtPerSample}); // newest first
        return v;
    };
    // The speed is ten times the distance over the time between the newest and the oldest sample.
    // Steps of 10 pixels in 5 ms span 90 pixels in 45 ms, so 900 / 45 = 20, positive to the right.
    // The slow row would give 2 and is reported as 0, as is a span of no time.
    struct Case {
        const char* name;
        std::vector<BlfMouseSample> s;
        int speed;
    } cases[] = {
        {"quick move to the right", samples(10, 5, 10), 20},
        {"quick move to the left", samples(-10, 5, 10), -20},
        {"slow", samples(1, 5, 10), 0},
        {"no time spanned", samples(10, 0, 10), 0},
        {"fewer than ten points", samples(10, 5, 9), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlfReleaseSpeed(c.s), c.speed) << c.name;

    BlfPanelLayout l;
    l.pageCount = 3;
    l.pageStart = {0, 800, 1600};
    // From 266 it is 266 pixels to page 0 and 534 to page 1; from 533 it is 267 to page 1. Beyond
    // the last page the last one is nearest, and without any pages the answer is 0.
    EXPECT_EQ(BlfNearestPage(266, l), 0) << "a third of the way";
    EXPECT_EQ(BlfNearestPage(533, l), 1) << "two thirds of the way";
    EXPECT_EQ(BlfNearestPage(400, l), 0) << "a tie goes to the lower page";
    EXPECT_EQ(BlfNearestPage(5000, l), 2);
    l.pageCount = 0;
    EXPECT_EQ(BlfNearestPage(100, l), 0);
}
