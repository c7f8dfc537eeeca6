// ContactListModel: the rows of the contact list. A fill replaces them all at
// once, so a search over tens of thousands of contacts costs one reset of the
// view and no item per cell.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include <vector>

struct ContactListRow {
    qint64 id = 0;
    int image = 0;      // 0 a contact of the source, 1 an LDAP entry
    QStringList cells;  // last name, first name, [company], [department], number
};

class ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetHeaders(const QStringList& headers) { m_headers = headers; }
    void SetImages(const QIcon& contact, const QIcon& directory);
    void Replace(std::vector<ContactListRow> rows);
    void Clear() { Replace({}); }
    const ContactListRow* Row(int row) const;
    int RowCount() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    QIcon m_images[2];
    std::vector<ContactListRow> m_rows;
};
