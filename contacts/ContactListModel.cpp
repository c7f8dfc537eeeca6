/*
 * Serves the contact list's rows to a Qt view from a vector that is swapped whole. Headers and
 * images are stored without a signal to the view, so they belong before the Replace whose reset
 * makes it read everything again.
 */
#include "contacts/ContactListModel.h"

void ContactListModel::SetImages(const QIcon& contact, const QIcon& directory)
{
    m_images[0] = contact;
    m_images[1] = directory;
}

void ContactListModel::Replace(std::vector<ContactListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const ContactListRow* ContactListModel::Row(int row) const
{
    // The pointer is valid only until the next Replace; a row out of range gives null.
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[size_t(row)] : nullptr;
}

int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ContactListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    const ContactListRow* r = Row(index.row());
    if (!r)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Column 0 carries just the icon, so texts are shifted by one: column 2 shows cells[1]. A
        // row with too few cells shows blanks.
        return column >= 1 && column - 1 < r->cells.size() ? QVariant(r->cells[column - 1]) : QVariant();
    case Qt::DecorationRole:
        return column == 0 ? QVariant(m_images[r->image == 1 ? 1 : 0]) : QVariant();
    case Qt::UserRole:
        return r->id;
    default:
        return {};
    }
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}
