// MySqlContactSource: the company's MySQL contact directory (tables CONTATTI
// and contatto_numeri) as the in-memory copy, the contacts tab, the editor
// and the export read and write it. One connection per use, made from the
// contact settings; every value goes to the server as a bound parameter.
#pragma once

#include "contacts/ContactInfo.h"
#include "platform/MariaDbClient.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

// One contact of the directory as the copy takes it.
struct MySqlContact {
    qint64 id = 0;
    // Name, SecondName, PhoneNumber (Interno), Company ("ND"), JobTitle,
    // Department, Notes and the first five extra numbers.
    ContactInfo contact;
    // Every extra number (label, number) in the directory's order, Esterno last.
    QList<QPair<QString, QString>> extra;
    // data_ultimo_agg as read.
    QString lastUpdate;
};

class MySqlContactSource {
public:
    // The most extra numbers taken per contact.
    static constexpr int kExtraMax = 32;

    // Connects with Contact_dbServer ("host[:port]", 3306 by default),
    // Contact_dbCatalog, Contact_dbUsername and Contact_dbPassword.
    bool Connect();
    // The same with the values given (a thread other than the window's
    // takes them from the window's thread).
    bool Connect(const QString& server, const QString& user, const QString& password, const QString& catalog);
    QString Error() const { return m_error; }

    // The contacts of CONTATTI, at most limit; with a stamp, only those
    // changed in or after its second.
    bool ReadContacts(QList<MySqlContact>& out, int limit, const QString& changedSince = QString());
    // One contact; none when the directory has no such Id.
    bool ReadContact(qint64 id, std::optional<MySqlContact>& out);
    // Every Id of CONTATTI.
    bool ReadIds(QSet<qint64>& ids);

    // Deletes the contact and its extra numbers.
    bool Delete(qint64 id);
    // The editor's writes: the name, number, job title, department, notes
    // and the three numbers the editor knows by their labels.
    std::optional<qint64> Add(const ContactInfo& c);
    bool Update(qint64 id, const ContactInfo& c);
    // True in found when a contact has the same first name, last name and
    // main number.
    bool FindDuplicate(const ContactInfo& c, bool& found);
    // The editor's view of a contact: texts and the numbers stored under the
    // three editor labels.
    bool ReadForEditor(qint64 id, std::optional<ContactInfo>& out);

private:
    bool Fail();
    bool ReadWhere(const QByteArray& tail, const QVariantList& parameters, int limit, QList<MySqlContact>& out);
    bool ReadExtra(const QList<qint64>& ids, QHash<qint64, QList<QPair<QString, QString>>>& out);
    bool WriteEditorNumbers(qint64 id, const ContactInfo& c);

    MariaDbClient m_db;
    QString m_error;
};
