/*
 * Reads the configuration tables into global arrays and counts that the rest of the program uses
 * directly. Each loader prepares one SELECT, walks it with NextRow, copies the columns through a
 * Row and finalizes the statement before the next query. AppSettings must be filled before
 * LoadConfigTables runs, because the BLF order, the account expiry and transport and the audio
 * level limits come from it. ConfigMayShowBrowserTab stands apart: it opens the file itself,
 * read-only, and touches none of the arrays.
 */
#include "foundation/ConfigTables.h"

#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/SIPAccount.h"
#include "foundation/TextHelpers.h"

#include <sqlite3.h>

// Only the first tabCount entries belong to the last load; the array is not cleared, so a null
// column shows what the slot held before.
TabEntry tabEntries[TabEntryCapacity];
int tabCount = 0;
int tabBlfEnabled = 0;
int tabContactEnabled = 0;
int tabRecentEnabled = 0;
int tabBrowserEnabled = 0;

AudioProfile audioProfiles[AudioProfileCount];
int audioDeviceType = 0;

CodecEntry codecEntries[CodecEntryCapacity];
int codecCount = 0;

namespace {

// One row of the current statement, read by the common rules: numbers are
// decimal readings of the text, flags are exactly "1", texts keep at most
// 254 characters, and a null column leaves its field as it was.
class Row {
public:
    // Takes the connection's statement once, so a Row is good only until that statement is
    // finalized or replaced. The loaders build a new one for each fetched row.
    explicit Row(CSQLiteDB& db) : db(db), stmt(db.getStmt()) {}

    bool null(int c) const { return sqlite3_column_type(stmt, c) == SQLITE_NULL; }
    QString raw(int c) const { return db.columnText(c); }

    void num(int c, int& field) const
    {
        if (!null(c))
            field = ReadSettingInt(raw(c));
    }
    void flag(int c, bool& field) const
    {
        if (!null(c))
            field = raw(c) == QLatin1String("1");
    }
    void flag(int c, int& field) const
    {
        if (!null(c))
            field = raw(c) == QLatin1String("1") ? 1 : 0;
    }
    void text(int c, QString& field) const
    {
        if (!null(c))
            CSQLiteDB::copyText(field, sqlite3_column_text(stmt, c), SettingTextMax);
    }

private:
    CSQLiteDB& db;
    sqlite3_stmt* stmt;
};

// False for a failed prepare, the end of the rows and a step error alike, so a loader keeps the
// rows it got before an error.
bool NextRow(CSQLiteDB& db)
{
    return db.getStmt() && sqlite3_step(db.getStmt()) == SQLITE_ROW;
}

int Clamp(int value, int low, int high)
{
    // Raised to the minimum first, then lowered to the maximum, so the
    // maximum wins when the bounds cross.
    if (value < low)
        value = low;
    // With crossed bounds, value 50, low 80 and high 60, the first test gives 80 and this one 60.
    if (value > high)
        value = high;
    return value;
}

} // namespace

void LoadTabTable(CSQLiteDB& db)
{
    tabCount = 0;
    if (db.prepare(QStringLiteral("SELECT ID, Name, Type, Enabled FROM Tab ORDER BY ID"))) {
        // The capacity is tested first, so a full array ends the loop without fetching another row
        // or writing past the end.
        while (tabCount < TabEntryCapacity && NextRow(db)) {
            const Row r(db);
            TabEntry& t = tabEntries[tabCount];
            r.num(0, t.ID);
            r.text(1, t.Name);
            r.num(2, t.Type);
            r.flag(3, t.Enabled);
            ++tabCount;
        }
    }
    db.finalize();
    // The flags are derived in a second pass over the loaded entries, so a tab row beyond the
    // capacity has no influence on them.
    for (int i = 0; i < tabCount; ++i) {
        if (!tabEntries[i].Enabled)
            continue;
        switch (tabEntries[i].Type) {
        case TAB_BLF: tabBlfEnabled = 1; break;
        case TAB_CONTACT: tabContactEnabled = 1; break;
        case TAB_RECENT: tabRecentEnabled = 1; break;
        case TAB_BROWSER: tabBrowserEnabled = 1; break;
        default: break;
        }
    }
}

void LoadBlfPages(CSQLiteDB& db)
{
    // Every page gets a known state first, because the table may lack rows for some pages; those
    // stay unnamed and disabled.
    for (int i = 0; i < BlfPageCount; ++i) {
        blfPages[i].ID = i;
        blfPages[i].Name.clear();
        blfPages[i].Enabled = false;
    }
    if (db.prepare(QStringLiteral("SELECT ID, Name, Enabled FROM BLFPages ORDER BY ID ASC"))) {
        while (NextRow(db)) {
            const Row r(db);
            // A null ID leaves the -1 in place and so fails the range check below, like an ID
            // outside the array.
            int page = -1;
            r.num(0, page);
            if (page < 0 || page >= BlfPageCount)
                continue;
            if (!r.null(1)) {
                // Kept narrow, as stored, at most 254 bytes.
                const char* name = reinterpret_cast<const char*>(sqlite3_column_text(db.getStmt(), 1));
                blfPages[page].Name = CutAnsi(QByteArray(name ? name : ""), SettingTextMax);
            }
            r.flag(2, blfPages[page].Enabled);
        }
    }
    db.finalize();
}

// Multiplying by 1 makes SQLite compare the text as a number, so "9" comes before "10"; the plain
// column then orders equal numbers, "07" before "7". An unknown value gives no clause, and the row
// order is then left to SQLite.
QString BlfOrderClause(int sortBy)
{
    switch (sortBy) {
    case 0:
    case 4: return QStringLiteral(" ORDER BY 1*Ext, Ext ASC");
    case 1: return QStringLiteral(" ORDER BY Label ASC");
    case 2: return QStringLiteral(" ORDER BY Label2 ASC");
    case 3: return QStringLiteral(" ORDER BY 1*ID, ID ASC");
    default: return QString();
    }
}

// ReadBlfRow reads these by position, 0 to 16, and LoadBlfRuntimeTable appends ForcedStatus as
// column 17. A column added or moved here shifts the numbers in both places.
const QString BlfRowColumns = QStringLiteral(
    "ID, Label, Label2, Ext, MonitorAccountId, DialAccountId, PickupEnabled, SpyEnabled, DialEver, MonitorMode, "
    "ShowExt, ShowLabel, ShowLabel2, GridPosX, GridPosY, GridBLFPageID, DialMode");

void ReadBlfRow(CSQLiteDB& db, blf_t& e)
{
    const Row r(db);
    r.num(0, e.ID);
    r.text(1, e.Label);
    r.text(2, e.Label2);
    r.text(3, e.Ext);
    r.num(4, e.MonitorAccountId);
    r.num(5, e.DialAccountId);
    r.flag(6, e.PickupEnabled);
    r.flag(7, e.SpyEnabled);
    r.flag(8, e.DialEver);
    // Unlike the other fields this one is not kept on null: any text but "1" gives 0. The starting
    // presence follows from it, BLF_RESET for 0 and BLF_UNKNOWN for 1.
    e.MonitorMode = r.raw(9) == QLatin1String("1") ? 1 : 0;
    e.PresenceState = e.MonitorMode == 0 ? BLF_RESET : BLF_UNKNOWN;
    r.flag(10, e.ShowExt);
    r.flag(11, e.ShowLabel);
    r.flag(12, e.ShowLabel2);
    r.num(13, e.GridPosX);
    r.num(14, e.GridPosY);
    // Column 15, GridBLFPageID, is not kept.
    r.num(16, e.DialMode);
}

void LoadBlfRuntimeTable(CSQLiteDB& db, int sortBy)
{
    const QString sql =
        QStringLiteral("SELECT ") + BlfRowColumns + QStringLiteral(", ForcedStatus FROM BLF") + BlfOrderClause(sortBy);
    int taken = 0;
    const int limit = BlfLimit();
    if (db.prepare(sql)) {
        // BlfLimit is read once before the loop and bounds the writes into BlfRuntimeTable; rows
        // past it are dropped, and which ones those are depends on the sort order.
        while (taken < limit && NextRow(db)) {
            blf_t& e = BlfRuntimeTable[taken];
            ReadBlfRow(db, e);
            Row(db).num(17, e.ForcedStatus);
            e.Provisioned = false;
            BlfResetPresence(e);
            ++taken;
        }
    }
    db.finalize();
    // A failed or empty read leaves blfRuntimeCount at its former value.
    if (taken > 0)
        blfRuntimeCount = taken;
}

// Values from 30 up pass unchanged: 10 becomes 30, while 600 stays 600.
int EffectiveRegExpiration(int configured)
{
    if (configured == 0)
        return 3600;
    if (configured >= 1 && configured <= 29)
        return 30;
    return configured;
}

void LoadAccountTable(CSQLiteDB& db)
{
    accountCount = 0;
    const int expires = EffectiveRegExpiration(AppSettings.AccountRegExpiration);
    if (db.prepare(QStringLiteral("SELECT ID, Name, Ext, RegServer, Login, Password, Proxy, Accept, ServerSipPort, "
                                  "LocalSipPort, ProxySipPort, BindIP, MonitorSipPort, MonitorOnly, Domain, "
                                  "DistinctiveRing, RegisterName FROM Account ORDER BY ID"))) {
        while (accountCount < MAX_ACCOUNTS && NextRow(db)) {
            const Row r(db);
            SIPAccount& a = sipAccounts[accountCount];
            r.text(1, a.Name);
            r.text(2, a.Ext);
            r.text(3, a.RegServer);
            r.text(4, a.Login);
            if (!r.null(5)) {
                // The stored form is cut to the length limit first and then unscrambled in place,
                // so the limit applies to the scrambled text.
                a.Password = CutText(db.columnText(5), SettingTextMax);
                CSQLiteDB::unscramble(a.Password);
            }
            r.text(6, a.Proxy);
            r.num(7, a.Accept);
            r.num(8, a.ServerSipPort);
            r.num(9, a.LocalSipPort);
            r.num(10, a.ProxySipPort);
            r.text(11, a.BindIP);
            r.num(12, a.MonitorSipPort);
            r.num(13, a.MonitorOnly);
            r.text(14, a.Domain);
            r.text(15, a.DistinctiveRing);
            // A null RegisterName takes the Login column, and one stored as an empty text is
            // replaced by the login just below. With login "201", both cases register as "201".
            if (!r.null(16))
                r.text(16, a.RegisterName);
            else
                r.text(4, a.RegisterName);
            if (a.RegisterName.isEmpty())
                a.RegisterName = a.Login;
            // Transport and expiry are not columns of the table; every account gets the same
            // program-wide values.
            a.transport = AppSettings.TransportType;
            a.regExpires = expires;
            a.presenceExpires = expires;
            ++accountCount;
        }
    }
    db.finalize();
}

void LoadAudioTable(CSQLiteDB& db)
{
    const AppSettingsRecord& s = AppSettings;
    if (db.prepare(QStringLiteral("SELECT Type, InputId, InputName, InputLevel, Outputid, OutputName, OutputLevel, "
                                  "EchoCancel, AGC, VAD, NoiseReduction, Enabled, HandleHook FROM Audio ORDER BY Type"))) {
        int type = 0;
        while (NextRow(db)) {
            const Row r(db);
            r.num(0, type); // a null Type keeps the record of the row before
            if (type < 0 || type >= AudioProfileCount)
                continue;
            AudioProfile& p = audioProfiles[type];
            r.num(1, p.InputId);
            r.text(2, p.InputName);
            r.num(3, p.InputLevel);
            r.num(4, p.Outputid);
            r.text(5, p.OutputName);
            r.num(6, p.OutputLevel);
            r.num(7, p.EchoCancel);
            r.num(8, p.AGC);
            r.num(9, p.VAD);
            r.num(10, p.NoiseReduction);
            r.flag(11, p.Enabled);
            // Cleared first so that a null gives 0 rather than the former value. Rows that were
            // there before UpgradeDb added the column hold null.
            p.HandleHook = 0;
            r.num(12, p.HandleHook);
            // Clamped after reading, so a level kept because its column was null is also brought
            // within the current limits.
            p.InputLevel = Clamp(p.InputLevel, s.MinInputAudioLevel, s.MaxInputAudioLevel);
            p.OutputLevel = Clamp(p.OutputLevel, s.MinOutputAudioLevel, s.MaxOutputAudioLevel);
        }
    }
    db.finalize();

    // The device set to start with: the last enabled row marked SelectedStart.
    if (db.prepare(QStringLiteral("SELECT Type, SelectedStart, Enabled FROM Audio ORDER BY Type"))) {
        // Rows come in ascending Type order and each match overwrites the last: with types 0 and 2
        // both marked and enabled, 2 wins. With no match audioDeviceType keeps its value.
        while (NextRow(db)) {
            const Row r(db);
            const int type = ReadSettingInt(r.raw(0));
            // A type outside 0..3 names no device set and is not taken.
            if (ReadSettingInt(r.raw(1)) == 1 && ReadSettingInt(r.raw(2)) == 1 && type >= 0 && type < AudioProfileCount)
                audioDeviceType = type;
        }
    }
    db.finalize();
}

void LoadCodecTable(CSQLiteDB& db)
{
    codecCount = 0;
    if (db.prepare(QStringLiteral("SELECT Id, Name, Bandwidth, Enabled FROM Codec ORDER BY Id ASC;"))) {
        // Codecs fill the list in Id order, which is the order they are offered in; rows beyond
        // the capacity are left unread.
        while (codecCount < CodecEntryCapacity && NextRow(db)) {
            const Row r(db);
            CodecEntry& c = codecEntries[codecCount];
            r.num(0, c.Id);
            r.text(1, c.Name);
            r.num(2, c.Bandwidth);
            r.flag(3, c.Enabled);
            ++codecCount;
        }
    }
    db.finalize();
}

void LoadConfigTables(CSQLiteDB& db)
{
    LoadTabTable(db);
    LoadBlfPages(db);
    LoadBlfRuntimeTable(db, AppSettings.BLFSortBy);
    LoadAccountTable(db);
    LoadAudioTable(db);
    LoadCodecTable(db);
}

bool ConfigMayShowBrowserTab(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when the open fails, and it must be closed then too;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return true;
    }
    // Stays true unless the count is really read, so a missing table or a locked file does not
    // rule the tab out.
    bool may = true;
    sqlite3_stmt* st = nullptr;
    // The cast lets an Enabled stored as the number 1 match as well as the text '1'.
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Tab WHERE Type = ? AND CAST(Enabled AS TEXT) = '1'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_int(st, 1, TAB_BROWSER) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        may = sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return may;
}
