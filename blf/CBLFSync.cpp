/*
 * Runs a dialog that loads BLF entries from a telephone system or an LDAP directory and keeps its
 * connection data in an SQLite table. The dialog opens with the stored settings filled in, and the
 * chosen method decides which fields are visible and which fetch runs. On OK the typed values are
 * stored first, then the delete switch is confirmed, then the fetch fills a local list. The shared
 * BlfConfigTable is touched only after that fetch has succeeded, so a failure leaves the
 * configured entries alone.
 */
#include "blf/CBLFSync.h"

#include "blf/AmiImport.h"
#include "blf/BlfStore.h"
#include "blf/LdapImport.h"
#include "controls/CGdipButton.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <sqlite3.h>

namespace {

// Marks a scrambled password; a row without it holds the password in clear
// (written before passwords were protected).
const QString kScrambled = QStringLiteral("{s}");

// Runs one statement that yields no rows: a step returning SQLITE_ROW counts as failure, because
// only SQLITE_DONE passes. The statement is finalized on failure too, so the next call on the same
// connection starts without a pending one.
bool run(CSQLiteDB& db, const QString& sql, const QVariantList& values = {})
{
    bool ok = db.prepare(sql) && db.bind(values) == 1;
    ok = ok && sqlite3_step(db.getStmt()) == SQLITE_DONE;
    db.finalize();
    return ok;
}

} // namespace

// Later rows overwrite earlier ones column by column, and a NULL column keeps whatever the
// structure held before. A caller therefore passes in a structure that already carries its
// defaults.
bool LoadBlfSyncSettings(BlfSyncSettings& s)
{
    CSQLiteDB db;
    if (!db.open(BlfConfigDatabasePath()))
        return false;
    bool ok = db.prepare(QStringLiteral("SELECT Server, Port, Username, Password, Catalogs, Method, Filter FROM BLFSync"));
    int rc = SQLITE_DONE;
    // The loop leaves rc at the code that ended it, which is how a finished read (SQLITE_DONE) is
    // told from an error after the loop.
    while (ok && (rc = sqlite3_step(db.getStmt())) == SQLITE_ROW) {
        sqlite3_stmt* st = db.getStmt();
        auto text = [&](int column, QString& into) {
            if (sqlite3_column_type(st, column) != SQLITE_NULL)
                into = db.columnText(column).left(BlfTextMax);
        };
        auto number = [&](int column, int& into) {
            // The detour through text makes a value outside the int range become 0 instead of
            // being cut to its low bits: 4294967297 gives 0, where a plain cast would typically
            // give 1.
            if (sqlite3_column_type(st, column) != SQLITE_NULL)
                into = QString::number(sqlite3_column_int64(st, column)).toInt();
        };
        text(0, s.Server);
        number(1, s.Port);
        text(2, s.Username);
        if (sqlite3_column_type(st, 3) != SQLITE_NULL) {
            QString password = db.columnText(3);
            // The marker has to come off before unscrambling, since StoreBlfSyncSettings puts it
            // in front of the already scrambled text.
            if (password.startsWith(kScrambled)) {
                password = password.mid(kScrambled.size());
                CSQLiteDB::unscramble(password);
            }
            s.Password = password.left(BlfTextMax);
        }
        text(4, s.Catalogs);
        number(5, s.Method);
        text(6, s.Filter);
    }
    ok = ok && rc == SQLITE_DONE;
    db.finalize();
    db.close();
    return ok;
}

// The port is written from portText, not from s.Port, so the table receives exactly the digits
// typed, even when they are empty or too large for an int.
bool StoreBlfSyncSettings(const BlfSyncSettings& s, const QString& portText)
{
    CSQLiteDB db;
    if (!db.open(BlfConfigDatabasePath()))
        return false;
    // Works on a copy because scramble changes its argument in place, while the caller still needs
    // the clear password for the import that follows.
    QString password = s.Password;
    CSQLiteDB::scramble(password);
    // IMMEDIATE takes the write lock at the start, so a database locked by another writer fails
    // here, before the old row is deleted.
    bool ok = run(db, QStringLiteral("BEGIN IMMEDIATE"));
    ok = ok && run(db, QStringLiteral("DELETE FROM BLFSync"));
    ok = ok && run(db,
                   QStringLiteral("INSERT INTO BLFSync (Method, Server, Port, Username, Password, Catalogs, Filter) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {QString::number(s.Method), s.Server, portText, s.Username, kScrambled + password, s.Catalogs,
                    s.Filter});
    ok = ok && run(db, QStringLiteral("COMMIT"));
    // Covers a failure at any step, including BEGIN itself. In that case there is no transaction
    // to undo, and the result of ROLLBACK is ignored. After a later failure the rollback brings
    // the deleted row back.
    if (!ok) {
        run(db, QStringLiteral("ROLLBACK"));
        AppLog(QStringLiteral("CBLFSync"), QStringLiteral("The repository settings were not stored"));
    }
    db.close();
    return ok;
}

CBLFSync::CBLFSync(int existingCount, QStringList accountNames)
    : BlfImportDialog(IDD, std::move(accountNames)), m_existingCount(existingCount)
{
}

// An id that belongs to no control, or to one that is not a line edit, is ignored, because the
// cast then yields null.
void CBLFSync::SetText(int id, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
        edit->setText(text);
}

BOOL CBLFSync::OnInitDialog()
{
    BlfImportDialog::OnInitDialog();
    setWindowTitle(TranslatedTexts.t_blf_import_ext_source);
    BlfSyncSettings stored;
    // The result is not checked: when nothing can be read, the dialog simply opens with the
    // structure's defaults, method 0 and port 0 among them.
    LoadBlfSyncSettings(stored);

    MakeSwitch(IDC_IMP_DELETE, TranslatedTexts.t_blf_import_delete, false);
    MakeLabel(IDC_IMP_FOUND, QString());
    const QString colon = QStringLiteral(":");
    MakeLabel(2067, TranslatedTexts.t_blf_import_method + colon);
    QComboBox* method = MakeCombo(IDC_METHOD);
    method->addItem(QStringLiteral("Asterisk Manager (AMI)"), 0);
    method->addItem(QStringLiteral("LDAP"), 1);
    // A stored method other than 0 or 1 leaves the list without a selection. OnMethodChanged and
    // OnOK both treat that state as LDAP. The index is set before the signal is connected, because
    // OnMethodChanged uses the filter controls, which are created further down.
    method->setCurrentIndex(stored.Method == 0 || stored.Method == 1 ? stored.Method : -1);
    connect(method, &QComboBox::currentIndexChanged, this, [this] { OnMethodChanged(); });
    const std::tuple<int, int, QString, QString, int> edits[] = {
        {2066, IDC_SERVER, TranslatedTexts.t_blf_ext_source_server, stored.Server, 253},
        {2068, IDC_PORT, TranslatedTexts.t_blf_ext_source_port, QString::number(stored.Port), 14},
        {2069, IDC_USER, TranslatedTexts.t_blf_ext_source_login, stored.Username, 253},
        {2070, IDC_PASSWORD, TranslatedTexts.t_blf_ext_source_password, stored.Password, 253},
        {IDC_CATALOGS_LABEL, IDC_CATALOGS, QString(), stored.Catalogs, 1022},
        {IDC_FILTER_LABEL, IDC_FILTER, TranslatedTexts.t_blf_ext_source_filter + colon, stored.Filter, 1022}};
    // Adds a colon only where the translated term lacks one, so both "Server" and "Server:" show
    // as "Server:". The catalogs label stays empty here, since its wording depends on the method
    // and OnMethodChanged fills it.
    for (const auto& [label, id, term, value, limit] : edits) {
        MakeLabel(label, term.isEmpty() || term.endsWith(colon) ? term : term + colon);
        QLineEdit* edit = MakeEdit(id);
        edit->setMaxLength(limit);
        edit->setText(value);
    }
    qobject_cast<QLineEdit*>(GetDlgItem(IDC_PASSWORD))->setEchoMode(QLineEdit::Password);
    auto* port = qobject_cast<QLineEdit*>(GetDlgItem(IDC_PORT));
    // The pattern also accepts an empty field, so a port can be cleared. The port edit is the
    // validator's parent and deletes it.
    port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port));
    MakeOptions(false);
    Layout();
    // These two calls set the initial state that later comes from user actions: the label and
    // filter visibility for the stored method, and the count of entries to be deleted.
    OnMethodChanged();
    OnSwitchChanged(IDC_IMP_DELETE);
    return TRUE;
}

// Places the controls from top to bottom and derives the dialog size from where the last one ends.
// It needs every control to exist, as GetDlgItem is used without a check.
void CBLFSync::Layout()
{
    constexpr int m = 7;
    // The width grows with the switch image but never falls below 420: a switch 60 wide gives 440,
    // one 40 wide would give 400 and is raised to 420.
    const int width = std::max(2 * m_switchWidth + 320, 420);
    GetDlgItem(IDC_IMP_DELETE)->move(m, m);
    GetDlgItem(IDC_IMP_DELETE_LABEL)->setGeometry(m_switchWidth + 2 * m, m + m_switchHeight / 2 - 7,
                                                  width - m_switchWidth - 3 * m, 14);
    const int deleted = m + m_switchHeight + m;
    GetDlgItem(IDC_IMP_FOUND)->setGeometry(m, deleted, width - 2 * m, 14);
    const int x = (width - 234) / 2;
    int y = deleted + 28;
    GetDlgItem(2067)->setGeometry(x, y, 220, 14);
    GetDlgItem(IDC_METHOD)->setGeometry(x, y + 14, 220, 18);
    for (const auto& [label, edit] : {std::pair{2066, IDC_SERVER}, std::pair{2068, IDC_PORT}, std::pair{2069, IDC_USER},
                                      std::pair{2070, IDC_PASSWORD}, std::pair{int(IDC_CATALOGS_LABEL), IDC_CATALOGS},
                                      std::pair{int(IDC_FILTER_LABEL), IDC_FILTER}}) {
        // One row takes 39 pixels: a label of 14, an edit of 18 and a gap of 7. The filter row
        // keeps its place even while hidden, so changing the method does not resize the dialog.
        y += 14 + 25;
        GetDlgItem(label)->setGeometry(x, y, 220, 14);
        GetDlgItem(edit)->setGeometry(x, y + 14, 220, 18);
    }
    const int bottom = LayoutOptions(y + 14 + 32);
    const int height = bottom + m_ok->height() + 2 * m;
    setFixedSize(width, height);
    LayoutButtons(width, height);
}

// Anything but index 0 counts as LDAP, including -1 for no selection. Only LDAP has a filter, and
// the catalogs field is captioned as the search base for LDAP and as the context otherwise.
void CBLFSync::OnMethodChanged()
{
    const bool ldap = qobject_cast<QComboBox*>(GetDlgItem(IDC_METHOD))->currentIndex() != 0;
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_CATALOGS_LABEL)))
        label->setText((ldap ? TranslatedTexts.t_blf_ext_source_base : TranslatedTexts.t_blf_ext_source_context) +
                       QStringLiteral(":"));
    GetDlgItem(IDC_FILTER_LABEL)->setVisible(ldap);
    GetDlgItem(IDC_FILTER)->setVisible(ldap);
}

// The number is the count handed to the constructor, not the current size of BlfConfigTable. With
// the switch off it shows 0, as nothing would be deleted.
QString CBLFSync::DeletedText() const
{
    return TranslatedTexts.t_blf_import_deleted + QStringLiteral(": ") +
           QString::number(IsOn(IDC_IMP_DELETE) ? m_existingCount : 0);
}

void CBLFSync::OnSwitchChanged(int id)
{
    if (id != IDC_IMP_DELETE)
        return;
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_IMP_FOUND)))
        label->setText(DeletedText());
}

// Method 0 reads the manager interface, any other value LDAP. Both branches keep the same order:
// fetch into a local list, return on failure, and only then empty the table and add the entries.
// Emptying earlier would lose the configuration when the server cannot be reached.
bool CBLFSync::RunImport(int method, const BlfSyncSettings& s, const QString& portText, QString* error)
{
    const bool replace = IsOn(IDC_IMP_DELETE);
    // The switch and the options are read once before the fetch, so the merge uses the choices as
    // they stood when OK was pressed.
    const BlfImportOptions options = Options();
    if (method == 0) {
        MessageProgressBar* progress = BeginProgress(TranslatedTexts.t_blf_import_ext_source, 0);
        QList<BlfImportPair> pairs;
        const bool ok = FetchAmiExtensions(AmiImportSource{s.Server, portText, s.Username, s.Password, s.Catalogs},
                                           pairs, error, [progress](int position, int maximum) {
                                               ::SendMessage(progress->GetSafeHwnd(), WM_PROGRESS_RANGE, 0, maximum);
                                               ::SendMessage(progress->GetSafeHwnd(), WM_PROGRESS_POS, position, 0);
                                           });
        // Comes before the result is checked, so the progress bar is closed on failure as well.
        EndProgress(progress);
        if (!ok)
            return false;
        if (replace)
            BlfConfigTable.count = 0;
        MergeAmiPairs(BlfConfigTable, pairs, options);
        return true;
    }
    QList<BLFInfo> rows;
    if (!FetchLdapEntries(LdapImportSource{s.Server, portText, s.Username, s.Password, s.Catalogs, s.Filter}, rows,
                          error))
        return false;
    if (replace)
        BlfConfigTable.count = 0;
    AppendLdapRows(BlfConfigTable, rows, options);
    return true;
}

// The settings are stored before the confirmation and the import, so declining the question or
// failing to connect still keeps what was typed. Storing may fail without stopping the import,
// which works from the local values.
void CBLFSync::OnOK()
{
    auto text = [this](int id) { return qobject_cast<QLineEdit*>(GetDlgItem(id))->text(); };
    QComboBox* list = qobject_cast<QComboBox*>(GetDlgItem(IDC_METHOD));
    BlfSyncSettings s;
    s.Method = list->currentIndex() >= 0 ? list->currentData().toInt() : -1;
    s.Server = text(IDC_SERVER).left(253);
    const QString portText = text(IDC_PORT).left(14);
    // Digits that do not fit an int give 0 here, but both the store and the fetch use portText and
    // are not affected.
    s.Port = portText.toInt();
    s.Username = text(IDC_USER).left(253);
    s.Password = text(IDC_PASSWORD).left(253);
    s.Catalogs = text(IDC_CATALOGS).left(1022);
    s.Filter = text(IDC_FILTER).left(1022);
    StoreBlfSyncSettings(s, portText);

    if (IsOn(IDC_IMP_DELETE) &&
        Ask(TranslatedTexts.t_blf_import_delete_title, TranslatedTexts.t_blf_import_delete_text) != IDOK)
        return;
    QString error;
    if (!RunImport(s.Method == 0 ? 0 : 1, s, portText, &error)) {
        AppLog(QStringLiteral("StartGetBLFList"), s.Method == 0 ? QStringLiteral("Import from External Source failed")
                                                                : QStringLiteral("Import from LDAP Source failed"));
        MessageBox(GetSafeHwnd(), error + QStringLiteral("\nNothing was imported."),
                   TranslatedTexts.t_blf_import_ext_source, MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(IDOK);
}
