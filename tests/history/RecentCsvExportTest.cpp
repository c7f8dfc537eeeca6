// The CSV file of the Recent table, byte for byte: quoting of commas, quotes
// and line breaks, NULL columns, non-ASCII names, the words of the codes, the
// same line end everywhere; values a spreadsheet would run as formulas; and
// failures - a full disk among them - that leave an existing file alone.
#include "FullDisk.h"
#include "RecentTestSupport.h"

#include "history/RecentCsvExport.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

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

// An old export at path, the disk filled, then the whole table exported over
// it through a disk that takes only part of the file: the export fails and names the
// reason, the old export is unchanged and no part file is left beside it.
void expectFullDiskKeepsOldExport(const QString& db, const QString& path, const std::function<void()>& fillDisk)
{
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("old export\r\n"), 12);
    }
    fillDisk();
    const QString folder = QFileInfo(path).path();
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QString error;
    EXPECT_EQ(RecentCsvExport::write(db, path, &error), RecentCsvExport::Result::WriteFailed);
    EXPECT_TRUE(error.startsWith(QStringLiteral("the file cannot be written"))) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old export\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), files); // no part file left
}

TEST_F(RecentCsvExportTest, FormulasAreNeutralisedAndNumbersStayAsTheyAre)
{
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"+cmd", "'+cmd"},
        {"-x", "'-x"},
        {"+ 41", "'+ 41"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"+41 44 55", "+41 44 55"},
        {"-5", "-5"},
        {"+1 (555) 123-4567", "+1 (555) 123-4567"},
        {"-", "-"},
        {"", ""},
        {"Ann = boss", "Ann = boss"},
        {"200", "200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentCsvExport::inert(c.value), QByteArray(c.written)) << c.value;

    // Through the file: every text column is neutralised, the apostrophe
    // inside the field's quotes.
    Row row;
    row.direction = "1";
    row.callerId = "=HYPERLINK(\"http://x\")";
    row.phoneNumber = "+41 44 55";
    row.startTime = "2026-03-10 09:00:00.000";
    row.duration = "00:00:05";
    row.callState = "1";
    row.destinationNumber = "@202";
    row.notes = "-rm";
    insertRow(db, row);
    EXPECT_EQ(exported(), kHeader + "\"Inbound\",\"'=HYPERLINK(\"\"http://x\"\")\",\"+41 44 55\",\"2026-03-10 "
                                    "09:00:00.000\",\"00:00:05\",\"answered\",\"'@202\",\"'-rm\"\r\n");
}

TEST_F(RecentCsvExportTest, AFullDiskLeavesTheOldExportAndReportsTheFailure)
{
    // About 5 KiB of rows: small enough for a write buffer, so the failure
    // may only come when it is flushed.
    Row row;
    row.notes = std::string(1000, 'n');
    for (int i = 0; i < 5; ++i)
        insertRow(db, row);

    {
        fulldisk::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.set());
        expectFullDiskKeepsOldExport(db, out, [] {});
    }

    fulldisk::SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why().toStdString();
    expectFullDiskKeepsOldExport(db, disk.path() + QStringLiteral("/recent.csv"), [&disk] { disk.fill(); });
}

} // namespace
