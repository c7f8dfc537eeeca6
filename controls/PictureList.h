// The look shared by the console's lists of contacts and calls: whole rows
// selected one at a time, read only, one picture-high row each, fixed
// columns whose headers sort, no row header, the context menu left to the
// owner.
#pragma once

class QTableView;

namespace PictureList {

// Sets the list up; rows are pictureSize high plus a small margin.
void SetUp(QTableView* list, int pictureSize);

} // namespace PictureList
