// The SQL Server access wrappers against a real ODBC data source (the SQLite
// ODBC driver) and the SQL Server driver (FreeTDS) facing a closed port: no
// operation throws, every failure leaves its readable message, values are
// bound, and a result set stays readable after its connection has gone.
#include "OdbcSourceSupport.h"

#include "contacts/CAdoConnection.h"
#include "contacts/CAdoRecordset.h"

#include <QTcpServer>

namespace {

class AdoConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.exec("INSERT INTO Contact (Name, SecondName, Company, PhoneNumber) VALUES "
                                   "('Anna', 'Rossi', NULL, '100'), ('Bob', 'O''Brien', 'Acme', '200')"));
    }
    OdbcDirectory directory;
};

// Reads the rows as every caller does: MoveFirst, then field by field.
QStringList readAll(CAdoRecordset& rs)
{
    QStringList rows;
    if (rs.IsEOF() == 0) {
        EXPECT_EQ(rs.MoveFirst(), 0);
    }
    while (rs.IsEOF() == 0) {
        long long id = 0;
        QString name = QStringLiteral("?"), company = QStringLiteral("-");
        EXPECT_TRUE(rs.GetFieldValue(QStringLiteral("ID"), id));
        EXPECT_TRUE(rs.GetFieldValue(QStringLiteral("name"), name, 254));
        rs.GetFieldValue(QStringLiteral("Company"), company, 254);
        rows << QStringLiteral("%1 %2 %3").arg(id).arg(name, company);
        EXPECT_EQ(rs.MoveNext(), 0);
    }
    return rows;
}

} // namespace

TEST_F(AdoConnection, OpensRunsBoundStatementsAndReadsRows)
{
    CAdoConnection db;
    EXPECT_EQ(db.GetLastMessage(), "NULL POINTER");
    ASSERT_TRUE(db.Open(QString(), QString(), directory.connectionString())) << db.GetLastMessage().toStdString();
    EXPECT_EQ(db.GetLastMessage(), "Success");

    // A quote in a value stays a value.
    ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO Contact (Name, PhoneNumber) VALUES (?, ?)"),
                           {QStringLiteral("x'); DELETE FROM Contact; --"), QStringLiteral("300")}));
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact")), "3");

    CAdoRecordset rs;
    ASSERT_TRUE(db.Execute(QStringLiteral("SELECT ID, Name, Company FROM Contact WHERE PhoneNumber <> ? ORDER BY ID"),
                           {QStringLiteral("300")}, rs));
    // A NULL field reads as a failure that leaves the destination alone.
    EXPECT_EQ(readAll(rs), (QStringList{"1 Anna -", "2 Bob Acme"}));
    EXPECT_EQ(rs.IsEOF(), -1);
    EXPECT_NE(rs.MoveNext(), 0);

    // Integers are bound as integers; texts are cut to the room given.
    ASSERT_TRUE(db.Execute(QStringLiteral("SELECT SecondName FROM Contact WHERE ID = ?"), {2}, rs));
    ASSERT_EQ(rs.IsEOF(), 0);
    QString surname;
    EXPECT_TRUE(rs.GetFieldValue(QStringLiteral("SecondName"), surname, 3));
    EXPECT_EQ(surname, "O'B");

    // A misspelt field names the whole name at the end of the message.
    EXPECT_FALSE(rs.GetFieldValue(QStringLiteral("SecondNmae"), surname, 254));
    EXPECT_TRUE(rs.GetLastMessage().endsWith(QStringLiteral("\n**For Field Name:SecondNmae")))
        << rs.GetLastMessage().toStdString();
    EXPECT_EQ(surname, "O'B");

    // No rows: IsEOF answers -1 at once.
    ASSERT_TRUE(db.Execute(QStringLiteral("SELECT ID FROM Contact WHERE Name = ?"), {QStringLiteral("Nobody")}, rs));
    EXPECT_EQ(rs.IsEOF(), -1);
}

TEST_F(AdoConnection, AFailedStatementLeavesTheConnectionUsableAndItsMessageCut)
{
    CAdoConnection db;
    ASSERT_TRUE(db.Open(QString(), QString(), directory.connectionString()));
    CAdoRecordset rs;
    ASSERT_TRUE(db.Execute(QStringLiteral("SELECT ID FROM Contact"), {}, rs));
    ASSERT_EQ(rs.IsEOF(), 0);

    const QString longName(800, QLatin1Char('x'));
    EXPECT_FALSE(db.Execute(QStringLiteral("SELEC ") + longName, {}, rs));
    const QString message = db.GetLastMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error:\nCode = "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\nDescription = "))) << message.toStdString();
    EXPECT_LE(message.size(), 499);
    // The failed statement emptied the recordset.
    EXPECT_EQ(rs.IsEOF(), -1);
    EXPECT_EQ(rs.GetLastMessage(), "Invalid Record");

    EXPECT_TRUE(db.Execute(QStringLiteral("DELETE FROM Contact WHERE ID = ?"), {1}));
    EXPECT_EQ(db.GetLastMessage(), "Success");
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");
}

TEST_F(AdoConnection, AResultSetOutlivesItsConnection)
{
    CAdoRecordset rs;
    {
        CAdoConnection db;
        ASSERT_TRUE(db.Open(QString(), QString(), directory.connectionString()));
        ASSERT_TRUE(db.Execute(QStringLiteral("SELECT ID, Name, Company FROM Contact ORDER BY ID"), {}, rs));
    }
    EXPECT_EQ(readAll(rs), (QStringList{"1 Anna -", "2 Bob Acme"}));
}

TEST_F(AdoConnection, AServerThatCannotBeReachedFailsTheOpenWithoutTheCredentials)
{
    // A loopback port that nothing listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    const QString sources[] = {
        QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Phones;Data Source=127.0.0.1,%1;")
            .arg(port),
        QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Phones;Data Source=NoSuchSource;"),
    };
    for (const QString& source : sources) {
        CAdoConnection db;
        EXPECT_FALSE(db.Open(QStringLiteral("operator"), QStringLiteral("s3cret-pw"), source));
        const QString message = db.GetLastMessage();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Error:\nCode = "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("\nSource = ["))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("s3cret-pw")));
        // Without a connection, statements fail with the invalid-pointer code.
        EXPECT_FALSE(db.Execute(QStringLiteral("SELECT 1")));
        EXPECT_TRUE(db.GetLastMessage().startsWith(QStringLiteral("Error:\nCode = 80004003\n")));
    }
}

TEST(AdoConnectionText, NamesADataSourceOrTheServerThroughTheSqlServerDriver)
{
    OdbcDirectory::Configure();
    const auto text = [](const char* source, const char* catalog) {
        return CAdoConnection::OdbcConnectionText(
            QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=%1;Data Source=%2;")
                .arg(QLatin1String(catalog), QLatin1String(source)));
    };
    const struct {
        const char* source;
        const char* catalog;
        const char* odbc;
    } cases[] = {
        {"Directory", "Phones", "DSN=Directory;DATABASE=Phones;"},
        {"directory", "", "DSN=directory;"},
        {"db01", "Phones", "DRIVER={FreeTDS};SERVER=db01;DATABASE=Phones;ClientCharset=UTF-8;"},
        {"db01,1444", "Phones", "DRIVER={FreeTDS};SERVER=db01;PORT=1444;DATABASE=Phones;ClientCharset=UTF-8;"},
        {"db01\\SQLEXPRESS", "A}B", "DRIVER={FreeTDS};SERVER=db01\\SQLEXPRESS;DATABASE={A}}B};ClientCharset=UTF-8;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.source, c.catalog), QString::fromLatin1(c.odbc)) << c.source;
}
