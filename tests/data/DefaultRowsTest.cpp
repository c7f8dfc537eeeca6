// The rows the databases ship with, and the column defaults the console's
// writers rely on (checked on private copies of the built files).
#include "DataTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using datatest::Db;

namespace {

QString Built(const QString& name)
{
    return datatest::BuiltDatabase(name);
}

// A writable copy of a built database in its own temporary folder.
class DatabaseCopy : public ::testing::Test
{
protected:
    QString Copy(const QString& name)
    {
        const QString path = folder.filePath(name + QStringLiteral(".sqlite"));
        EXPECT_TRUE(QFile::copy(Built(name), path)) << name.toStdString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QTemporaryDir folder;
};

} // namespace

TEST(DefaultRows, ConfigurationTablesHoldTheirShippedRows)
{
    Db db(Built(QStringLiteral("Config")));
    ASSERT_TRUE(db.IsOpen());

    // The four tabs by name, each with its type; updates address them by name.
    std::vector<QStringList> tabs = db.Rows(QStringLiteral("SELECT Name, Type FROM Tab ORDER BY ID"));
    EXPECT_EQ(tabs, (std::vector<QStringList>{{"BLF", "0"}, {"Contact", "1"}, {"Recent", "2"}, {"Browser", "3"}}));
    for (const QStringList& tab : db.Rows(QStringLiteral("SELECT Enabled FROM Tab")))
        EXPECT_TRUE(tab[0] == QLatin1String("0") || tab[0] == QLatin1String("1"));

    EXPECT_EQ(db.Column(QStringLiteral("SELECT ID FROM BLFPages ORDER BY ID ASC")),
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));

    // One profile per device type; the ringer plays a melody file and the
    // device in use at the first start is an enabled one.
    EXPECT_EQ(db.Column(QStringLiteral("SELECT Type FROM Audio ORDER BY Type")), (QStringList{"0", "1", "2", "3"}));
    const std::vector<QStringList> ringer =
        db.Rows(QStringLiteral("SELECT InputId, InputName, Outputid FROM Audio WHERE Type = 3"));
    ASSERT_EQ(ringer.size(), 1u);
    EXPECT_EQ(ringer[0][0], QStringLiteral("-1"));
    EXPECT_TRUE(ringer[0][1].endsWith(QLatin1String(".wav")));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT Type FROM Audio WHERE SelectedStart = 1 AND Enabled = 1")).size(), 1);
    EXPECT_TRUE(db.Column(QStringLiteral("SELECT Type FROM Audio WHERE HandleHook IS NULL")).isEmpty());

    const std::vector<QStringList> notes =
        db.Rows(QStringLiteral("SELECT PollingCheckNotes, SavedNote, WritingTimeOut FROM Notes"));
    EXPECT_EQ(notes, (std::vector<QStringList>{{"10", "NULL", "5"}}));

    EXPECT_TRUE(db.Column(QStringLiteral("SELECT Username FROM Users")).isEmpty());
    EXPECT_TRUE(db.Column(QStringLiteral("SELECT Name FROM Account")).isEmpty());
}

// The ringer's default melody is one the program folder ships with.
TEST(DefaultRows, RingerMelodyIsAShippedMelody)
{
    const QStringList melodies = datatest::CaptureAll(QStringLiteral("resources/sound/sounds.txt"),
                                                      QStringLiteral("(?m)^melody/(\\S+\\.wav)\\s"));
    if (melodies.isEmpty())
        GTEST_SKIP() << "the sound list is not in the tree yet";
    Db db(Built(QStringLiteral("Config")));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT InputName FROM Audio WHERE Type = 3")).size(), 1);
    for (const QString& name : db.Column(QStringLiteral("SELECT InputName FROM Audio WHERE Type = 3")))
        EXPECT_TRUE(melodies.contains(name)) << name.toStdString();
}

// Every codec the engine can offer (the names of its payload table), once,
// in offer order, with a bandwidth.
TEST(DefaultRows, CodecTableListsEveryCodecTheEngineKnows)
{
    QStringList known = datatest::CaptureAll(QStringLiteral("sipengine/Registration.cpp"),
                                             QStringLiteral("\\{\"([A-Za-z0-9]+)\",\\s*\\d+\\}"));
    ASSERT_GE(known.size(), 10) << "the engine's codec table was not found";
    known.sort();

    Db db(Built(QStringLiteral("Config")));
    QStringList names;
    for (const QStringList& row : db.Rows(QStringLiteral("SELECT Id, Name, Bandwidth, Enabled FROM Codec ORDER BY Id ASC;"))) {
        names << row[1];
        EXPECT_GT(row[2].toInt(), 0) << row[1].toStdString();
        EXPECT_TRUE(row[3] == QLatin1String("0") || row[3] == QLatin1String("1")) << row[1].toStdString();
    }
    names.sort();
    EXPECT_EQ(names, known);
    EXPECT_FALSE(db.Column(QStringLiteral("SELECT Name FROM Codec WHERE Enabled = '1'")).isEmpty());
}

TEST(DefaultRows, RuntimeAndAddressBookStartEmpty)
{
    Db runtime(Built(QStringLiteral("Runtime")));
    for (const char* table : {"Recent", "Offline", "MessageBox"})
        EXPECT_EQ(runtime.Column(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)),
                  QStringList{"0"}) << table;
    // The default operator (no operator id) has its status row.
    EXPECT_EQ(runtime.Column(QStringLiteral("SELECT COUNT(*) FROM OperatorStatus WHERE OperatorID = ''")),
              QStringList{"1"});
    Db book(Built(QStringLiteral("AddressBook")));
    EXPECT_EQ(book.Column(QStringLiteral("SELECT COUNT(*) FROM Contact")), QStringList{"0"});
}

TEST_F(DatabaseCopy, MessageRowsAreValidUnlessMarkedOtherwise)
{
    Db db(Copy(QStringLiteral("Runtime")), true);
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO MessageBox (Read, Number, Name, Date, File) VALUES (?, ?, ?, ?, ?)"),
                        {"1", "201", "Front desk", "2026-03-01 10:00:00", "msg1.wav"}));
    const std::vector<QStringList> rows =
        db.Rows(QStringLiteral("SELECT * FROM MessageBox WHERE VALID = '1' ORDER BY Date DESC"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"1", "1", "201", "Front desk", "2026-03-01 10:00:00", "msg1.wav", "1"}));

    // The list addresses rows by the key written as quoted text.
    ASSERT_TRUE(db.Exec(QStringLiteral("UPDATE MessageBox SET Read = '0' WHERE ID = '1'")));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT Read FROM MessageBox")), QStringList{"0"});
    ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM MessageBox WHERE ID = '1'")));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT COUNT(*) FROM MessageBox")), QStringList{"0"});
}

// The archive copies whole rows and deletes them only after the copy; call
// keys keep growing after old rows have left.
TEST_F(DatabaseCopy, ArchivingMovesWholeRecentRowsAndKeysNeverComeBack)
{
    Db db(Copy(QStringLiteral("Runtime")), true);
    const QString insert = QStringLiteral(
        "INSERT INTO Recent (Direction, PhoneNumber, CallerID, CallState, DestinationNumber, DestinationID, "
        "StartTime, EndTime, Duration, Ext, Notes, Active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(db.Exec(insert, {"1", QString::number(100 + i), "Caller", "1", "", "", "2026-03-01 10:00:00.000",
                                     "2026-03-01 10:01:00.000", "00:01:00", "201", "note's", "0"}));
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO Offline SELECT * FROM Recent WHERE Id < ?"), {"4"}));
    ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM Recent WHERE Id < ?"), {"4"}));
    EXPECT_EQ(db.Rows(QStringLiteral("SELECT * FROM Offline ORDER BY ID")),
              db.Rows(QStringLiteral("SELECT 1, '1', '101', 'Caller', '2026-03-01 10:00:00.000', "
                                     "'2026-03-01 10:01:00.000', '00:01:00', '1', '', '', '201', 'note''s', '0' "
                                     "UNION ALL SELECT 2, '1', '102', 'Caller', '2026-03-01 10:00:00.000', "
                                     "'2026-03-01 10:01:00.000', '00:01:00', '1', '', '', '201', 'note''s', '0' "
                                     "UNION ALL SELECT 3, '1', '103', 'Caller', '2026-03-01 10:00:00.000', "
                                     "'2026-03-01 10:01:00.000', '00:01:00', '1', '', '', '201', 'note''s', '0'")));

    // The Recent tab and the notes address rows by the key as quoted text.
    EXPECT_EQ(db.Column(QStringLiteral("SELECT PhoneNumber FROM Recent WHERE ID = '4'")), QStringList{"104"});
    EXPECT_EQ(db.Column(QStringLiteral("SELECT Notes FROM Recent WHERE ID = ?"), {"5"}), QStringList{"note's"});

    // Even when every row has gone, the next call gets a new key.
    ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM Recent")));
    ASSERT_TRUE(db.Exec(insert, {"0", "300", "", "0", "", "", "2026-03-02 09:00:00.000", "", "", "201", "", "7"}));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT MAX (Id) FROM Recent")), QStringList{"6"});
    // Copying the same old keys again never fails on the archive.
    EXPECT_TRUE(db.Exec(QStringLiteral("INSERT INTO Offline SELECT * FROM Offline")));
}

// The configuration save rewrites BLF without ForcedStatus; rows written by
// the keys of lamps loaded earlier must not find the rewritten rows.
TEST_F(DatabaseCopy, BlfRewriteTakesDefaultsAndNeverReusesKeys)
{
    Db db(Copy(QStringLiteral("Config")), true);
    const QString insert = QStringLiteral(
        "INSERT INTO BLF (Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, SpyEnabled, DialEver, "
        "MonitorMode, ShowExt, ShowLabel, ShowLabel2, GridPosX, GridPosY, GridBLFPageID, DialMode) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QStringList row = {"Anna", "Sales", "201", "-1", "0", "1", "0", "0", "1", "1", "1", "0", "-1", "-1", "0", "1"};
    ASSERT_TRUE(db.Exec(insert, row));
    ASSERT_TRUE(db.Exec(insert, row));
    ASSERT_TRUE(db.Exec(QStringLiteral("UPDATE BLF SET ForcedStatus = ? WHERE ID = ?"), {"2", "1"}));
    ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM BLF")));
    ASSERT_TRUE(db.Exec(insert, row));
    EXPECT_EQ(db.Rows(QStringLiteral("SELECT ID, ForcedStatus, GridBLFPageID FROM BLF")),
              (std::vector<QStringList>{{"3", "0", "0"}}));
    // A row inserted with no layout columns is unplaced, dialled and unforced.
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO BLF (Label, Ext) VALUES ('B', '202')")));
    EXPECT_EQ(db.Rows(QStringLiteral("SELECT GridPosX, GridPosY, GridBLFPageID, DialMode, ForcedStatus FROM BLF "
                                     "WHERE Ext = '202'")),
              (std::vector<QStringList>{{"-1", "-1", "-1", "1", "0"}}));
}

// The audio page rewrites its rows without SelectedStart; the codec rows keep
// their insertion order as key order.
TEST_F(DatabaseCopy, AudioAndCodecRewritesKeepTheirOrder)
{
    Db db(Copy(QStringLiteral("Config")), true);
    ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM Audio")));
    ASSERT_TRUE(db.Exec(QStringLiteral(
                            "INSERT INTO Audio (Type, Enabled, InputId, InputName, InputLevel, Outputid, OutputName, "
                            "OutputLevel, EchoCancel, AGC, NoiseReduction, VAD, HandleHook) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {"0", "1", "0", "Default", "80", "0", "Default", "80", "1", "0", "1", "0", "1"}));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT SelectedStart FROM Audio")), QStringList{"0"});

    ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM Codec")));
    for (const char* name : {"G722", "PCMA", "PCMU"})
        ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO Codec (Name, Bandwidth, Enabled) VALUES (?, ?, ?)"),
                            {QLatin1String(name), "64000", "1"}));
    EXPECT_EQ(db.Column(QStringLiteral("SELECT Name FROM Codec ORDER BY Id ASC;")),
              (QStringList{"G722", "PCMA", "PCMU"}));
}

// Contacts added without a change time (the CSV import) still carry one, so
// the refresh of the in-memory copy picks them up.
TEST_F(DatabaseCopy, ContactsGetTheirChangeTimeAndSource)
{
    Db db(Copy(QStringLiteral("AddressBook")), true);
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES (?, ?, ?)"),
                        {"Anna", "Rossi", "0123"}));
    const std::vector<QStringList> rows = db.Rows(QStringLiteral("SELECT ID, Source, Flags, LastUpdate FROM Contact"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], QStringLiteral("1"));
    EXPECT_EQ(rows[0][1], QStringLiteral("0"));
    EXPECT_EQ(rows[0][2], QStringLiteral("0"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(rows[0][3]).hasMatch()) << rows[0][3].toStdString();
    EXPECT_EQ(db.Column(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE LastUpdate > ?"), {"1900-01-01 00:00:00"}),
              QStringList{"1"});
}
