/*
 * Keeps the call list as compact rows for a Qt view and builds time and duration texts when the
 * view asks for them. MakeRow packs a query row without touching the model; Reset, Insert or
 * Update then stores it, and data reads it through Text and Picture. The day, headers and pictures
 * are held apart from the rows, so changing them needs a repaint but no new rows. Rows stay in the
 * order they are given, and a position from FindRow holds only until rows are inserted, removed or
 * reset.
 */
#include "history/RecentListModel.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Whether value survives the cast to T, an unsigned type narrower than int: for quint8, 255 passes
// while 256 and -1 do not.
template <typename T> bool fits(int value)
{
    return value >= 0 && value <= std::numeric_limits<T>::max();
}

// "hh:mm:ss" as hours * 10000 + minutes * 100 + seconds, -1 for any other text.
qint32 packedDuration(const QString& text)
{
    if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':'))
        return -1;
    int value = 0;
    // These positions skip the colons, so "01:02:03" becomes 10203. Minutes and seconds have no
    // upper limit: "00:75:00" packs to 7500 and is printed back unchanged.
    for (int i : {0, 1, 3, 4, 6, 7}) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

RecentListModel::RecentListModel(QObject* parent) : QAbstractTableModel(parent) {}

RecentListModel::Row RecentListModel::MakeRow(const RecentRow& r, const QString& separator)
{
    Row row;
    row.id = r.id;
    // Both texts keep the separator they are built with here.
    row.number = RecentQuery::numberCell(r, separator);
    row.destination = RecentQuery::destinationCell(r, separator);
    // A call without a transfer shows only the separator: it shares its text.
    if (row.destination == separator)
        row.destination = separator;
    RecentQuery::CallTime t;
    if (RecentQuery::parseCallTime(r.startTime, t) && fits<quint16>(t.year) && fits<quint8>(t.month)
        && fits<quint8>(t.day) && fits<quint8>(t.hour) && fits<quint8>(t.minute)) {
        row.year = static_cast<quint16>(t.year);
        row.month = static_cast<quint8>(t.month);
        row.day = static_cast<quint8>(t.day);
        row.hour = static_cast<quint8>(t.hour);
        row.minute = static_cast<quint8>(t.minute);
    } else {
        // A non-null startText is the mark TimeText looks for to know that the packed fields are
        // unset, so a null start time must not be stored as null.
        row.startText = r.startTime.isNull() ? QString(QLatin1String("")) : r.startTime;
    }
    // The value -1 sends DurationText to the original text; a packed duration leaves durationText
    // unset.
    row.duration = packedDuration(r.duration);
    if (row.duration < 0)
        row.durationText = r.duration.isNull() ? QString(QLatin1String("")) : r.duration;
    row.direction = static_cast<qint8>(RecentQuery::directionPicture(r.direction));
    row.action = static_cast<qint8>(RecentQuery::callStatePicture(r.callState));
    row.note = !r.notes.isEmpty();
    row.sortKind = static_cast<quint8>(r.sortKind);
    row.sortValue = r.sortValue;
    return row;
}

// Tells Update which cells need a repaint. Time and duration compare the packed value as well as
// the text, because a row fills one or the other. A column without a case counts as unchanged, so
// a new column needs one here.
bool RecentListModel::SameCell(const Row& a, const Row& b, int column)
{
    switch (column) {
    case ColDial: return a.id == b.id;
    case ColDirection: return a.direction == b.direction;
    case ColNumber: return a.number == b.number;
    case ColTime:
        return a.startText == b.startText && a.year == b.year && a.month == b.month && a.day == b.day
               && a.hour == b.hour && a.minute == b.minute;
    case ColDuration: return a.duration == b.duration && a.durationText == b.durationText;
    case ColAction: return a.action == b.action;
    case ColDestination: return a.destination == b.destination;
    case ColNote: return a.note == b.note;
    default: return true;
    }
}

// ---- What the cells and the header show ----

void RecentListModel::SetHeaders(const QStringList& texts)
{
    m_headers = texts;
    if (m_columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

void RecentListModel::SetPictures(const std::array<QIcon, RecentQuery::PictureCount>& pictures)
{
    m_pictures = pictures;
    // Without rows or columns the bottom right index would be invalid.
    if (!m_rows.empty() && m_columns > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, m_columns - 1), {Qt::DecorationRole});
}

void RecentListModel::SetColumnCount(int count)
{
    count = std::clamp(count, 0, int(ColCount));
    if (count < m_columns) {
        // Qt needs the begin call before the count changes, with both ends included: going from 5
        // columns to 3 announces 3 to 4.
        beginRemoveColumns(QModelIndex(), count, m_columns - 1);
        m_columns = count;
        endRemoveColumns();
    } else if (count > m_columns) {
        beginInsertColumns(QModelIndex(), m_columns, count - 1);
        m_columns = count;
        endInsertColumns();
    }
}

void RecentListModel::SetDay(const RecentQuery::Day& day, const QString& separator)
{
    // Must be worked out before the members are overwritten. Repeating the same day and separator
    // causes no repaint.
    const bool changed = day.today != m_day.today || day.yesterday != m_day.yesterday || separator != m_separator;
    m_day = day;
    m_separator = separator;
    if (changed && !m_rows.empty() && ColTime < m_columns)
        emit dataChanged(index(0, ColTime), index(rowCount() - 1, ColTime), {Qt::DisplayRole});
}

// ---- The rows ----

void RecentListModel::Reset(std::vector<Row> rows)
{
    // A reset makes attached views drop their selection and current cell, which Insert, Remove and
    // Update avoid.
    beginResetModel();
    m_rows = std::move(rows);
    m_rows.shrink_to_fit();
    endResetModel();
}

void RecentListModel::Insert(int at, const Row& row)
{
    // A position past the end appends and a negative one inserts at the front.
    at = std::clamp(at, 0, rowCount());
    beginInsertRows(QModelIndex(), at, at);
    // The list grows by a call at a time: in small steps, not by doubling.
    if (m_rows.size() == m_rows.capacity())
        m_rows.reserve(m_rows.size() + m_rows.size() / 8 + 16);
    // A full list of 800 rows has by now reserved at least 916 places (800 + 100 + 16). That may
    // move the rows, so the row passed in must not be a reference into m_rows.
    m_rows.insert(m_rows.begin() + at, row);
    endInsertRows();
}

void RecentListModel::Remove(int at, int count)
{
    // Removing 5 rows from position 8 of 10 removes 2; a position at or past the end leaves a
    // count of zero or less and ends below.
    count = std::min(count, rowCount() - at);
    if (at < 0 || count <= 0)
        return;
    beginRemoveRows(QModelIndex(), at, at + count - 1);
    m_rows.erase(m_rows.begin() + at, m_rows.begin() + at + count);
    // Memory is given back only when much is spare, so single removals seldom reallocate: with 100
    // rows left, it takes a capacity above 264.
    if (m_rows.capacity() > 2 * m_rows.size() + 64)
        m_rows.shrink_to_fit();
    endRemoveRows();
}

void RecentListModel::Update(int at, const Row& row)
{
    if (at < 0 || at >= rowCount())
        return;
    Row& shown = m_rows[static_cast<size_t>(at)];
    // One signal covers the span between the outermost differences: changes in columns 2 and 5
    // repaint 2 to 5.
    int first = -1, last = -1;
    for (int c = 0; c < m_columns; ++c)
        if (!SameCell(shown, row, c)) {
            if (first < 0)
                first = c;
            last = c;
        }
    // Stored even when no visible cell differs, since the id, the sort values and hidden columns
    // may have changed. It has to follow the comparison, which needs the old row.
    shown = row;
    if (first >= 0)
        emit dataChanged(index(at, first), index(at, last));
}

void RecentListModel::SetNote(int at, bool on)
{
    if (at < 0 || at >= rowCount() || m_rows[static_cast<size_t>(at)].note == on)
        return;
    m_rows[static_cast<size_t>(at)].note = on;
    if (ColNote < m_columns)
        emit dataChanged(index(at, ColNote), index(at, ColNote));
}

// ---- What the tab reads ----

qint64 RecentListModel::Id(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].id : -1;
}

// Searches from the front, so the time grows with the list; the first match wins and -1 means
// none.
int RecentListModel::FindRow(qint64 id) const
{
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& r) { return r.id == id; });
    return at == m_rows.end() ? -1 : static_cast<int>(at - m_rows.begin());
}

bool RecentListModel::IsPictureColumn(int column) const
{
    return column == ColDial || column == ColDirection || column == ColAction || column == ColNote;
}

int RecentListModel::Picture(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns)
        return -1;
    const Row& r = m_rows[static_cast<size_t>(row)];
    switch (column) {
    case ColDial: return RecentQuery::PictureDial;
    case ColDirection: return r.direction;
    case ColAction: return r.action;
    case ColNote: return r.note ? RecentQuery::PictureNotes : -1;
    default: return -1;
    }
}

QString RecentListModel::TimeText(const Row& row) const
{
    // Formatting on each request lets "today" and "yesterday" follow m_day without touching the
    // rows.
    if (!row.startText.isNull())
        return RecentQuery::formatCallTime(row.startText, m_day, m_separator);
    return RecentQuery::formatCallTime(RecentQuery::CallTime{row.year, row.month, row.day, row.hour, row.minute}, m_day,
                                       m_separator);
}

QString RecentListModel::DurationText(const Row& row)
{
    if (row.duration < 0)
        return row.durationText;
    // Undoes the packing: 10203 splits into 1, 2 and 3 and shows "01:02:03".
    return QString::asprintf("%.2d:%.2d:%.2d", row.duration / 10000, row.duration / 100 % 100, row.duration % 100);
}

QString RecentListModel::Text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns)
        return QString();
    const Row& r = m_rows[static_cast<size_t>(row)];
    switch (column) {
    case ColNumber: return r.number;
    case ColTime: return TimeText(r);
    case ColDuration: return DurationText(r);
    case ColDestination: return r.destination;
    default: return QString();
    }
}

int RecentListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecentListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant RecentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns)
        return QVariant();
    const int row = index.row(), column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return IsPictureColumn(column) ? QVariant() : QVariant(Text(row, column));
    case Qt::DecorationRole: {
        const int picture = IsPictureColumn(column) ? Picture(row, column) : -1;
        // The range check turns -1, no picture, into an empty value and keeps the index inside the
        // array.
        return picture >= 0 && picture < RecentQuery::PictureCount ? QVariant(m_pictures[static_cast<size_t>(picture)])
                                                                   : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant RecentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns) {
        // A column without a text gets an empty header; the base class would show the section
        // number instead.
        if (role == Qt::DisplayRole)
            return section < m_headers.size() ? m_headers[section] : QString();
        if (role == Qt::TextAlignmentRole)
            return QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecentListModel::flags(const QModelIndex& index) const
{
    // Cells are not editable, so changes come in through the model's own methods.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
