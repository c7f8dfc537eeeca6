// Reloads of the Recent tab asked for while the main window handles one
// message (a SIP event, a timer tick, a key command) are done once, when the
// handling ends: a clean-up tick that frees several lines, or a hang-up of
// every line, reads the tab's new rows in one go instead of once per line.
// Outside a batch a reload happens at once; when the handling waits in a
// loop of its own (a message box), what was asked so far is reloaded before
// that loop waits, so the tab never lags behind a box.
#pragma once

class RecentRefreshBatch {
public:
    RecentRefreshBatch();
    ~RecentRefreshBatch();
    RecentRefreshBatch(const RecentRefreshBatch&) = delete;
    RecentRefreshBatch& operator=(const RecentRefreshBatch&) = delete;

    // The Recent tab reloads now, or at the end of the outermost open batch.
    static void Request();
};
