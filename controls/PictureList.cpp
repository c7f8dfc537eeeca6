/*
 * Gives a table view one fixed look in a single call, setting only properties of the view and its
 * two headers; the model and the column widths stay with the caller.
 */
#include "controls/PictureList.h"

#include <QHeaderView>
#include <QTableView>

namespace PictureList {

void SetUp(QTableView* list, int pictureSize)
{
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(pictureSize, pictureSize));
    list->setWordWrap(false);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Four pixels more than the icon, so a pictureSize of 32 gives rows 36 high.
    list->verticalHeader()->setDefaultSectionSize(pictureSize + 4);
    list->horizontalHeader()->setSectionsClickable(true);
    list->horizontalHeader()->setSortIndicatorShown(true);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->horizontalHeader()->setStretchLastSection(false);
}

} // namespace PictureList
