// The contact directory's globals: the shape of the contact list and the
// switches that the list, its fills and the in-memory copy share.
#pragma once

// Columns of the contact list (4, 5 or 6); the number is the last one.
extern int contactColumnCount;
// 0 while the in-memory copy is being built: the details pane stays empty.
extern int contactDetailsEnabled;
// 0 while the search is being reset: fills do nothing.
extern int contactFillEnabled;
// 1 while the list is being filled: selection notifications are ignored.
extern int contactListFilling;
// Set by a double-click on the contact list, cleared when it loses the focus.
extern bool contactDblClickFlag;

// The longest main number the list and the dial buffer keep.
constexpr int kContactNumberMax = 20;
// The most contacts any source gives the program.
constexpr int kMaxContactsCap = 40000;
