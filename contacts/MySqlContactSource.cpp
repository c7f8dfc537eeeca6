/*
 * Reads and writes the contact directory, the tables CONTATTI and contatto_numeri, over one
 * MariaDbClient connection that Connect has to open first. ReadContacts and ReadContact share
 * ReadWhere, which builds the contacts and then joins their extra numbers from ReadExtra. Add,
 * Update and Delete each run in a transaction of their own, the first two sharing
 * WriteEditorNumbers. When a database call fails, Fail keeps the client's message in m_error and
 * the method returns false or no value.
 */
#include "contacts/MySqlContactSource.h"

#include "foundation/AppSettings.h"
#include "foundation/TextHelpers.h"
#include "foundation/TranslatedTexts.h"

#include <QHash>

namespace {

const QByteArray kSelect =
    "SELECT Id, Nome, Cognome, Interno, Esterno, Mansione, Settore, Note, data_ultimo_agg FROM CONTATTI";

QByteArray ansi(const QString& text) { return QByteArray::fromStdString(WideToAnsi(text)); }

// NULL becomes an empty text. The cut counts characters after the conversion, not the bytes of the
// column.
QString text(const MariaDbClient::Value& v, int max)
{
    return v ? AnsiToWide(v->toStdString()).left(max) : QString();
}

// The labels under which the editor keeps its three extra numbers.
QStringList editorLabels()
{
    // These translated texts are also what is stored in Descrizione, so a number is recognised as
    // the editor's only while its stored label equals the current text.
    const TranslatedTextsRecord& t = TranslatedTexts;
    return {t.t_contact_mobilenumber, t.t_contact_companynumber, t.t_contact_homenumber};
}

// i is 0 to 2, in the order of editorLabels.
QString* editorNumber(ContactInfo& c, int i)
{
    QString* const numbers[] = {&c.additionalNumber1, &c.additionalNumber2, &c.additionalNumber3};
    return numbers[i];
}

} // namespace

// Returns false so that callers can write return Fail(). Where a ROLLBACK follows, it is called
// first, so that the message is taken before another statement runs.
bool MySqlContactSource::Fail()
{
    m_error = m_db.lastError();
    return false;
}

bool MySqlContactSource::Connect()
{
    return Connect(AppSettings.Contact_dbServer, AppSettings.Contact_dbUsername, AppSettings.Contact_dbPassword,
                   AppSettings.Contact_dbCatalog);
}

bool MySqlContactSource::Connect(const QString& server, const QString& user, const QString& password,
                                 const QString& catalog)
{
    // "db:3307" gives host "db" and port 3307. Without a colon, or with a port that is no number
    // or out of range, port 3306 is used.
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? server : server.left(colon);
    int port = colon < 0 ? 0 : server.mid(colon + 1).trimmed().toInt();
    if (port <= 0 || port > 65535)
        port = 3306;
    if (!m_db.connect(ansi(host.trimmed()), port, ansi(user), ansi(password), ansi(catalog)))
        return Fail();
    // A value too long for its column fails its statement instead of being
    // cut without a word.
    if (m_db.execute("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@sql_mode, ''), 'STRICT_ALL_TABLES')", {}) < 0)
        return Fail();
    return true;
}

bool MySqlContactSource::ReadExtra(const QList<qint64>& ids, QHash<qint64, QList<QPair<QString, QString>>>& out)
{
    out.clear();
    QList<MariaDbClient::Row> rows;
    // The query returns the number before its description, while the pair holds the label first.
    // The size check is what limits a contact's list when the whole table is read.
    const auto take = [&out](const MariaDbClient::Row& r) {
        if (!r.value(0))
            return;
        QList<QPair<QString, QString>>& list = out[r.value(0)->toLongLong()];
        if (list.size() < kExtraMax)
            list.append({text(r.value(2), 254), text(r.value(1), 254)});
    };
    // Many contacts: the whole table in one answer; a few: one by one.
    if (ids.size() > 50) {
        // With 51 contacts this is one query instead of 51. The answer may hold numbers of
        // contacts outside ids; they get entries in out as well.
        if (!m_db.query("SELECT Id_contatto, Numero, Descrizione FROM contatto_numeri", {}, rows))
            return Fail();
        for (const MariaDbClient::Row& r : rows)
            take(r);
        return true;
    }
    for (qint64 id : ids) {
        if (!m_db.query("SELECT Id_contatto, Numero, Descrizione FROM contatto_numeri WHERE Id_contatto = ? LIMIT ?",
                        {id, kExtraMax}, rows))
            return Fail();
        for (const MariaDbClient::Row& r : rows)
            take(r);
    }
    return true;
}

bool MySqlContactSource::ReadContacts(QList<MySqlContact>& out, int limit, const QString& changedSince)
{
    if (changedSince.isEmpty())
        return ReadWhere(" LIMIT ?", {limit}, limit, out);
    // The first 19 characters are the length of "yyyy-MM-dd hh:mm:ss", so fractions of a second
    // are dropped. With >= a contact changed in the very second of the mark is read again rather
    // than missed. As the oldest come first, a limit that cuts the answer leaves out the newest
    // changes.
    return ReadWhere(" WHERE data_ultimo_agg >= ? ORDER BY data_ultimo_agg LIMIT ?", {changedSince.left(19), limit},
                     limit, out);
}

// True with an empty out means that the directory has no such contact; false means that the read
// failed.
bool MySqlContactSource::ReadContact(qint64 id, std::optional<MySqlContact>& out)
{
    out.reset();
    QList<MySqlContact> one;
    if (!ReadWhere(" WHERE Id = ?", {id}, 1, one))
        return false;
    if (!one.isEmpty())
        out = one.first();
    return true;
}

// tail is appended to the SELECT as it is, so it must be fixed SQL with its variable parts in
// parameters. When this returns false, out may already hold contacts whose extra numbers were not
// joined and must not be used.
bool MySqlContactSource::ReadWhere(const QByteArray& tail, const QVariantList& parameters, int limit,
                                   QList<MySqlContact>& out)
{
    out.clear();
    QList<MariaDbClient::Row> rows;
    if (!m_db.query(kSelect + tail, parameters, rows, limit))
        return Fail();
    QList<qint64> ids;
    for (const MariaDbClient::Row& r : rows) {
        if (!r.value(0))
            continue;
        MySqlContact m;
        m.id = r.value(0)->toLongLong();
        ContactInfo& c = m.contact;
        c.firstName = text(r.value(1), 254);
        c.lastName = text(r.value(2), 254);
        c.phoneNumber = text(r.value(3), 254);
        // The SELECT reads no company column, so every contact from here carries this fixed text.
        c.company = QStringLiteral("ND");
        c.jobTitle = text(r.value(5), 254);
        c.department = text(r.value(6), 254);
        c.notes = text(r.value(7), 8191);
        m.lastUpdate = text(r.value(8), 254);
        // Esterno waits here until the extra numbers are known.
        m.extra.append({QStringLiteral("Esterno"), text(r.value(4), 254)});
        ids << m.id;
        out << m;
    }
    QHash<qint64, QList<QPair<QString, QString>>> extra;
    if (!ReadExtra(ids, extra))
        return false;
    for (MySqlContact& m : out) {
        // Taken out first, because the next line replaces the list that holds it.
        const QString esterno = m.extra.first().second;
        m.extra = extra.value(m.id);
        // Esterno goes behind the numbers of the table, and only if it has at least three
        // characters: "12" is dropped, "123" is kept.
        if (m.extra.size() < kExtraMax - 1 && esterno.size() > 2)
            m.extra.append({QStringLiteral("Esterno"), esterno});
        QString* fields[5][2] = {{&m.contact.additionalLabel1, &m.contact.additionalNumber1},
                                {&m.contact.additionalLabel2, &m.contact.additionalNumber2},
                                {&m.contact.additionalLabel3, &m.contact.additionalNumber3},
                                {&m.contact.additionalLabel4, &m.contact.additionalNumber4},
                                {&m.contact.additionalLabel5, &m.contact.additionalNumber5}};
        // The first five pairs also go into the contact's own fields: two numbers from the table
        // and Esterno fill pairs 1 to 3, and 4 and 5 stay empty. Pairs beyond the fifth are found
        // only in extra.
        for (int i = 0; i < 5 && i < m.extra.size(); ++i) {
            *fields[i][0] = m.extra[i].first;
            *fields[i][1] = m.extra[i].second;
        }
    }
    return true;
}

bool MySqlContactSource::ReadIds(QSet<qint64>& ids)
{
    ids.clear();
    QList<MariaDbClient::Row> rows;
    if (!m_db.query("SELECT Id FROM CONTATTI", {}, rows))
        return Fail();
    for (const MariaDbClient::Row& r : rows)
        if (r.value(0))
            ids.insert(r.value(0)->toLongLong());
    return true;
}

// The transaction removes the contact and its numbers together or not at all. An Id that does not
// exist is no failure, since a DELETE without a matching row succeeds.
bool MySqlContactSource::Delete(qint64 id)
{
    if (m_db.execute("START TRANSACTION", {}) < 0)
        return Fail();
    const QByteArray key = QByteArray::number(id);
    if (m_db.execute("DELETE FROM contatto_numeri WHERE Id_contatto = ?", {key}) < 0 ||
        m_db.execute("DELETE FROM CONTATTI WHERE Id = ?", {key}) < 0) {
        Fail();
        m_db.execute("ROLLBACK", {});
        return false;
    }
    return m_db.execute("COMMIT", {}) >= 0 || Fail();
}

// Replaces the numbers stored under the editor's three labels and leaves those under other labels
// alone. An empty number only removes the old one. It must run inside the caller's transaction: a
// failed INSERT after the DELETE would otherwise lose the old number.
bool MySqlContactSource::WriteEditorNumbers(qint64 id, const ContactInfo& c)
{
    const QByteArray key = QByteArray::number(id);
    const QStringList labels = editorLabels();
    ContactInfo copy = c;
    for (int i = 0; i < 3; ++i) {
        if (m_db.execute("DELETE FROM contatto_numeri WHERE Id_contatto = ? AND Descrizione = ?",
                         {key, ansi(labels[i])}) < 0)
            return Fail();
        const QString number = *editorNumber(copy, i);
        if (!number.isEmpty() &&
            m_db.execute("INSERT INTO contatto_numeri (Id_contatto, Numero, Descrizione) VALUES (?, ?, ?)",
                         {key, ansi(number), ansi(labels[i])}) < 0)
            return Fail();
    }
    return true;
}

std::optional<qint64> MySqlContactSource::Add(const ContactInfo& c)
{
    if (m_db.execute("START TRANSACTION", {}) < 0) {
        Fail();
        return std::nullopt;
    }
    QList<MariaDbClient::Row> rows;
    // LAST_INSERT_ID belongs to the connection and is asked for right after the INSERT, before
    // WriteEditorNumbers inserts rows of its own.
    const bool ok =
        m_db.execute("INSERT INTO CONTATTI (Nome, Cognome, Interno, Mansione, Settore, Note, data_ultimo_agg) "
                     "VALUES (?, ?, ?, ?, ?, ?, NOW())",
                     {ansi(c.firstName), ansi(c.lastName), ansi(c.phoneNumber), ansi(c.jobTitle), ansi(c.department),
                      ansi(c.notes)}) >= 0 &&
        m_db.query("SELECT LAST_INSERT_ID()", {}, rows, 1) && !rows.isEmpty() && rows.first().value(0);
    if (!ok) {
        Fail();
        m_db.execute("ROLLBACK", {});
        return std::nullopt;
    }
    const qint64 id = rows.first().value(0)->toLongLong();
    if (!WriteEditorNumbers(id, c) || m_db.execute("COMMIT", {}) < 0) {
        Fail();
        m_db.execute("ROLLBACK", {});
        return std::nullopt;
    }
    return id;
}

bool MySqlContactSource::Update(qint64 id, const ContactInfo& c)
{
    if (m_db.execute("START TRANSACTION", {}) < 0)
        return Fail();
    // A negative result means that the statement failed, 0 that no row was updated.
    const long long matched =
        m_db.execute("UPDATE CONTATTI SET Nome = ?, Cognome = ?, Interno = ?, Mansione = ?, Settore = ?, Note = ?, "
                     "data_ultimo_agg = NOW() WHERE Id = ?",
                     {ansi(c.firstName), ansi(c.lastName), ansi(c.phoneNumber), ansi(c.jobTitle), ansi(c.department),
                      ansi(c.notes), QByteArray::number(id)});
    // The order matters: without an updated contact no numbers are written, so none are stored for
    // an Id that is gone.
    if (matched <= 0 || !WriteEditorNumbers(id, c) || m_db.execute("COMMIT", {}) < 0) {
        // The statement itself succeeded here, so the client has no error to report and the text
        // is set by hand.
        if (matched == 0)
            m_error = QStringLiteral("the contact is no longer in the directory");
        else
            Fail();
        m_db.execute("ROLLBACK", {});
        return false;
    }
    return true;
}

// The return value tells whether the question could be asked, found what the answer was. Company
// is not compared, as the directory's contacts are read without one.
bool MySqlContactSource::FindDuplicate(const ContactInfo& c, bool& found)
{
    found = false;
    QList<MariaDbClient::Row> rows;
    if (!m_db.query("SELECT Id FROM CONTATTI WHERE Nome = ? AND Cognome = ? AND Interno = ? LIMIT 1",
                    {ansi(c.firstName), ansi(c.lastName), ansi(c.phoneNumber)}, rows, 1))
        return Fail();
    found = !rows.isEmpty();
    return true;
}

// Places the editor's numbers by their label, whereas ReadWhere fills the pairs by position. out
// is set only at the end, so it stays empty after a failure; true with an empty out means that the
// contact does not exist.
bool MySqlContactSource::ReadForEditor(qint64 id, std::optional<ContactInfo>& out)
{
    out.reset();
    QList<MariaDbClient::Row> rows;
    if (!m_db.query("SELECT Nome, Cognome, Interno, Mansione, Settore, Note FROM CONTATTI WHERE Id = ?", {id}, rows,
                    1))
        return Fail();
    if (rows.isEmpty())
        return true;
    // r refers into rows, which the second query uses again, so the fields have to be copied
    // before it.
    const MariaDbClient::Row& r = rows.first();
    ContactInfo c;
    c.firstName = text(r.value(0), 254);
    c.lastName = text(r.value(1), 254);
    c.phoneNumber = text(r.value(2), 254);
    c.jobTitle = text(r.value(3), 254);
    c.department = text(r.value(4), 254);
    c.notes = text(r.value(5), 8191);
    const QStringList labels = editorLabels();
    if (!m_db.query("SELECT Numero, Descrizione FROM contatto_numeri WHERE Id_contatto = ?", {id}, rows))
        return Fail();
    for (const MariaDbClient::Row& n : rows) {
        // Numbers under other labels are skipped. If a label occurs twice, the first number that
        // is not empty stays.
        const qsizetype i = labels.indexOf(text(n.value(1), 254));
        if (i >= 0 && editorNumber(c, int(i))->isEmpty())
            *editorNumber(c, int(i)) = text(n.value(0), 254);
    }
    out = c;
    return true;
}
