// The rows of the Recent tab's list, each held once and compactly: pictures
// as indexes, the start time and the duration as numbers when they have
// their usual forms (their text only otherwise), the time text made from the
// day of the last read when a cell is drawn. Every change of the rows goes
// through the model's insert, remove and change signals, so the view keeps
// its selection and scroll position.
#pragma once

#include "history/RecentQuery.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class RecentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColDial, ColDirection, ColNumber, ColTime, ColDuration, ColAction, ColDestination, ColNote, ColCount };
    // One listed call.
    struct Row {
        qint64 id = 0;
        // The number and the destination cells, cut as they are shown.
        QString number;
        QString destination;
        // StartTime when it is not a time that fits the numbers below, else null.
        QString startText;
        // Duration when it is not "hh:mm:ss", else null.
        QString durationText;
        // The sort column's stored value (RecentRow::sortKind, sortValue).
        QByteArray sortValue;
        // Duration as hours * 10000 + minutes * 100 + seconds.
        qint32 duration = 0;
        quint16 year = 0;
        quint8 month = 0, day = 0, hour = 0, minute = 0;
        qint8 direction = -1;
        qint8 action = -1;
        quint8 sortKind = 0;
        bool note = false;
    };
    // The row of a Recent row, its cells joined with separator.
    static Row MakeRow(const RecentRow& row, const QString& separator);
    // Whether a column of two rows shows the same.
    static bool SameCell(const Row& a, const Row& b, int column);

    explicit RecentListModel(QObject* parent = nullptr);

    // ---- What the cells and the header show ----
    void SetHeaders(const QStringList& texts);
    void SetPictures(const std::array<QIcon, RecentQuery::PictureCount>& pictures);
    // The columns shown: all, or all but the note column.
    void SetColumnCount(int count);
    // The day the time texts are told against; the time cells change with it.
    void SetDay(const RecentQuery::Day& day, const QString& separator);

    // ---- The rows ----
    const std::vector<Row>& Rows() const { return m_rows; }
    void Reset(std::vector<Row> rows);
    void Insert(int at, const Row& row);
    // Removes count rows from at on.
    void Remove(int at, int count = 1);
    // Replaces a row; the cells that show something else are redrawn.
    void Update(int at, const Row& row);
    void SetNote(int at, bool on);

    // ---- What the tab reads ----
    qint64 Id(int row) const;
    int FindRow(qint64 id) const;
    // The picture index of a cell, -1 for none.
    int Picture(int row, int column) const;
    // The text of a cell, empty for the picture columns.
    QString Text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool IsPictureColumn(int column) const;
    QString TimeText(const Row& row) const;
    static QString DurationText(const Row& row);

    std::vector<Row> m_rows;
    QStringList m_headers;
    std::array<QIcon, RecentQuery::PictureCount> m_pictures{};
    int m_columns = ColCount;
    RecentQuery::Day m_day;
    QString m_separator = QStringLiteral("\n");
};
