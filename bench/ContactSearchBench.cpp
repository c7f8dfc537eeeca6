// The contact search with the address book at its cap: 40,000 contacts. Times
// the build of the in-memory copy and one search keystroke from the key press
// to the list filled, and runs the same statements in the sqlite3
// command-line tool on the same file for comparison.
#include "contacts/ContactQuery.h"
#include "contacts/cContact.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kContacts = 40000;

// Makes the book from the schema file and fills it through one prepared INSERT. Returns false if
// the schema or the database cannot be opened, or as soon as an insert fails.
bool makeBook(const QString& path)
{
    QFile schema(QStringLiteral(QV_BENCH_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // One transaction around all the inserts; otherwise SQLite would commit each of the 40,000
    // rows to disk by itself.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Contact (Name, SecondName, Company, Department, JobTitle, PhoneNumber, "
                       "AdditionalNumber1) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    static const char* const first[] = {"Anna", "Bruno", "Carla", "Dario", "Elena", "Fabio", "Giulia", "Luca",
                                        "Marta", "Nicola", "Olga", "Paolo", "Rosa", "Sergio", "Teresa", "Ugo"};
    static const char* const last[] = {"Rossi", "Bianchi", "Romano", "Colombo", "Ricci", "Marino", "Greco",
                                       "Bruno", "Gallo", "Conti", "De Luca", "Costa", "Giordano", "Mancini"};
    static const char* const company[] = {"Acme", "Globex", "Initech", "Umbrella", "Hooli", "Vandelay"};
    // The fixed seed gives the same names and numbers in each run, so timings of different runs
    // can be compared.
    QRandomGenerator rng(42);
    for (int i = 0; ok && i < kContacts; ++i) {
        // The two suffixes together differ for each i: contact 1000 gets 30 on the first name
        // (1000 % 97) and 10 on the last (1000 / 97).
        const QByteArray f = QByteArray(first[rng.bounded(16)]) + QByteArray::number(i % 97);
        const QByteArray l = QByteArray(last[rng.bounded(14)]) + QByteArray::number(i / 97);
        const QByteArray c = company[rng.bounded(6)];
        const QByteArray n = QByteArray::number(100000 + i);
        const QByteArray m = QByteArray::number(3300000000LL + rng.bounded(99999999));
        // The order must match the column list of the INSERT. The company text serves for Company,
        // Department and JobTitle.
        const QByteArray* values[] = {&f, &l, &c, &c, &c, &n, &m};
        // SQLite numbers its parameters from 1, hence k + 1. SQLITE_TRANSIENT makes it copy the
        // text, so the byte arrays may go at the end of the pass.
        for (int k = 0; k < 7; ++k)
            sqlite3_bind_text(st, k + 1, values[k]->constData(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    // Finalized before the close, because sqlite3_close refuses to close a connection that still
    // has a statement.
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// Sorts its own copy, so the caller's order stays. Of 15 times it returns the one at index 7; an
// even count gives the upper of the two middle ones. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The statement with its values written in, as the command-line tool takes it.
QString literal(const ContactStatement& st)
{
    QString sql = st.sql;
    for (const QVariant& v : st.values) {
        const int at = sql.indexOf(QLatin1Char('?'));
        // Integers go in bare, other values in quotes with inner quotes doubled: O'Neil becomes
        // 'O''Neil'.
        const QString text = v.typeId() == QMetaType::Int ? v.toString()
                                                          : QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        sql.replace(at, 1, text);
    }
    return sql;
}

// The tool's own time of the query in ms (its "Run Time: real"), median of runs.
double cliMs(const QString& book, const QString& sql, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {book});
        p.waitForStarted();
        // The rows go to /dev/null, so only the timer's line is of interest in what comes back;
        // both output streams are searched for it.
        p.write((".output /dev/null\n.timer on\n" + sql + ";\n").toUtf8());
        // End of input makes the tool quit. Without it waitForFinished would sit out its timeout.
        p.closeWriteChannel();
        p.waitForFinished();
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("real ([0-9.]+)")).match(out);
        // The tool reports seconds: "real 0.012" becomes 12 ms. A run without such a line is left
        // out, and if none has one the result is -1.
        if (m.hasMatch())
            times.push_back(m.captured(1).toDouble() * 1000.0);
    }
    return times.empty() ? -1 : median(times);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the tab, so the tab is destroyed first and the folder with the book is
    // removed after it.
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("AddressBook.sqlite"));
    if (!makeBook(book)) {
        std::fprintf(stderr, "cannot make the address book\n");
        return 1;
    }
    addressBookPath = book;
    AppSettings.ContactDBinMemory = 1;
    AppSettings.ContactListDefaultEmpty = 1;

    cContact tab;
    tab.resize(1000, 700);
    tab.Create();
    tab.show();
    QElapsedTimer t;
    t.start();
    // Calls the timer handler directly, so the measured time holds the work of the copy and no
    // waiting for the timer.
    tab.OnTimer(cContact::IDT_CONTACT_COPY);
    const double buildMs = double(t.nsecsElapsed()) / 1e6;
    auto* search = qobject_cast<QLineEdit*>(tab.GetDlgItem(cContact::IDC_SEARCH_NAME));

    struct Case {
        const char* what;
        const char* typed; // the text before the keystroke
        char key;
    };
    // The key is added to the typed text, so the searches are "r", "ros" and "10001". The book's
    // phone numbers run from 100000 to 139999, and ten of them, 100010 to 100019, begin with
    // 10001.
    const Case cases[] = {{"first letter (begins with, wide)", "", 'r'},
                          {"third letter (contains, narrow)", "ro", 's'},
                          {"a digit (numbers begin with)", "1000", '1'}};
    std::printf("contacts: %d\nbuild of the in-memory copy: %.1f ms\n", kContacts, buildMs);
    std::printf("%-36s %8s %8s %10s %8s\n", "keystroke", "rows", "tab ms", "sqlite3 ms", "ratio");
    for (const Case& c : cases) {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            search->setText(QString::fromLatin1(c.typed));
            search->setFocus();
            // Puts the cursor at the end with nothing selected, so the key is appended to the text
            // and replaces none of it.
            search->end(false);
            t.restart();
            QTest::keyClick(search, c.key);
            // Inside the timed span, so work that the key press posts to the event loop is counted
            // too.
            QApplication::processEvents();
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // The field still holds the text of the last pass, so the tool gets the same search as the
        // tab, with a limit high enough for the whole book.
        ContactSearch s;
        s.name = search->text();
        s.defaultEmpty = true;
        s.limit = kContacts;
        const double tabMs = median(times);
        const double cli = cliMs(book, literal(BuildContactQuery(s)), 7);
        // A ratio above 1 means the tab was slower than the tool: 6 ms against 4 ms prints 1.50. A
        // missing tool time (-1) prints 0.
        std::printf("%-36s %8d %8.2f %10.2f %8.2f\n", c.what, tab.RowCount(), tabMs, cli, cli > 0 ? tabMs / cli : 0.0);
    }
    return 0;
}
