// The CSV file of the Recent table, byte for byte: quoting of commas, quotes
// and line breaks, NULL columns, non-ASCII names, the words of the codes, the
// same line end everywhere; and failures that leave an existing file alone.
#include "RecentTestSupport.h"

#include "history/RecentCsvExport.h"

#include <QDir>
#include <QTemporaryDir>

using namespace recenttest;

namespace {

class RecentCsvExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("Runtime.sqlite"));
        createRuntimeDb(db);
        out = dir.filePath(QStringLiteral("recent.csv"));
    }
    QByteArray exported()
    {
        QString error;
        EXPECT_EQ(RecentCsvExport::write(db, out, &error), RecentCsvExport::Result::Written) << error.toStdString();
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir dir;
    QString db;
    QString out;
};

const QByteArray kHeader =
    "\"Direction\",\"Caller\",\"PhoneNumber\",\"DateTime\",\"Duration\",\"Action\",\"Destination\",\"Notes\"\r\n";

TEST_F(RecentCsvExportTest, AnEmptyTableGivesTheHeaderLineOnly)
{
    EXPECT_EQ(exported(), kHeader);
}

TEST_F(RecentCsvExportTest, GoldenFileWithQuotesCommasLineBreaksAndNames)
{
    // Inserted out of time order: the file follows StartTime.
    Row quoted;
    quoted.direction = "0";
    quoted.callerId = "Zoë \"Boss\" Ünal, Sales";
    quoted.phoneNumber = "+49 30 1234";
    quoted.startTime = "2026-03-10 09:00:00.000";
    quoted.duration = "00:02:05";
    quoted.callState = "3";
    quoted.destinationNumber = "202";
    quoted.notes = "call back\nafter 5, \"urgent\"";
    insertRow(db, quoted);

    Row anonymous; // inbound, no name, missed
    anonymous.direction = "1";
    anonymous.callerId = null;
    anonymous.phoneNumber = "300";
    anonymous.startTime = "2026-03-10 08:00:00.000";
    anonymous.duration = "00:00:00";
    anonymous.callState = "0";
    insertRow(db, anonymous);

    Row odd; // an unknown code and a direction other than "1"
    odd.direction = "7";
    odd.callerId = "李雷";
    odd.phoneNumber = "400";
    odd.startTime = "2026-03-10 10:00:00.000";
    odd.duration = "01:00:00";
    odd.callState = "7";
    odd.destinationId = "*TRANSFER*"; // exported like every other row
    odd.notes = "*TRANSFER* 2";
    insertRow(db, odd);

    Row running; // a call still in progress
    running.startTime = "2026-03-10 11:00:00.000";
    running.duration = null;
    running.callState = null;
    running.phoneNumber = "500";
    running.callerId = "";
    insertRow(db, running);

    const QByteArray expected = kHeader +
                                "\"Inbound\",,\"300\",\"2026-03-10 08:00:00.000\",\"00:00:00\",\"missed\",\"\",\"\"\r\n"
                                "\"Outbound\",\"Zoë \"\"Boss\"\" Ünal, Sales\",\"+49 30 1234\",\"2026-03-10 "
                                "09:00:00.000\",\"00:02:05\",\"transfered\",\"202\",\"call back\nafter 5, "
                                "\"\"urgent\"\"\"\r\n"
                                "\"Outbound\",\"李雷\",\"400\",\"2026-03-10 10:00:00.000\",\"01:00:00\",\"unknown\","
                                "\"\",\"*TRANSFER* 2\"\r\n"
                                "\"Inbound\",\"\",\"500\",\"2026-03-10 11:00:00.000\",,,\"\",\"\"\r\n";
    EXPECT_EQ(exported(), expected);
}

TEST_F(RecentCsvExportTest, WordsOfEveryCode)
{
    const char* const words[] = {"missed", "answered", "rejected", "transfered", "autoanswer", "unknown", "unknown"};
    for (int code = 0; code < 7; ++code)
        EXPECT_EQ(RecentCsvExport::actionWord(QByteArray::number(code)), QByteArray(words[code])) << code;
    EXPECT_EQ(RecentCsvExport::actionWord(""), QByteArray("unknown"));
}

TEST_F(RecentCsvExportTest, ALongValueIsCutBetweenCharacters)
{
    // 8190 bytes of "a" and a two-byte character: the character does not fit.
    const QByteArray value = QByteArray(8190, 'a') + "é";
    EXPECT_EQ(RecentCsvExport::quoted(value), '"' + QByteArray(8190, 'a') + '"');
}

TEST_F(RecentCsvExportTest, FailuresAreReportedAndLeaveAnExistingFileAlone)
{
    QString error;
    EXPECT_EQ(RecentCsvExport::write(db, dir.filePath(QStringLiteral("missing/recent.csv")), &error),
              RecentCsvExport::Result::FileNotOpen);

    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    execSql(db, "DROP TABLE Recent");
    EXPECT_EQ(RecentCsvExport::write(db, out, &error), RecentCsvExport::Result::DatabaseFailed);
    EXPECT_FALSE(error.isEmpty());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept"));
}

} // namespace
