/*
 * Runs an import in three stages: choosing a file fills the row list, OK hands the list to the
 * store, and a successful store closes the dialog. The row list and the state of the delete button
 * are what the handlers share, and the count text is rebuilt after each change to either. Which
 * store is written depends on the configured database type: SQL Server has its own path, MySQL is
 * refused, and otherwise the local address book is written first and the in-memory copy second.
 * OnInitDialog must run before the controls are used, because LoadTheme creates the buttons there.
 */
#include "contacts/BrowseFile.h"

#include "contacts/ContactCsvFile.h"
#include "contacts/ContactMemoryCopy.h"
#include "contacts/ContactsHost.h"
#include "contacts/SqlServerContacts.h"
#include "controls/CGdipButton.h"
#include "controls/ConsoleHost.h"
#include "controls/CThemeFiles.h"
#include "controls/MessageAlert.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QResizeEvent>

namespace {

// Holds the one chooser that every dialog shares. As a local static it is built on first use, so
// it can be set before any dialog exists.
BrowseFile::OpenFileChooser& openFileChooser()
{
    static BrowseFile::OpenFileChooser chooser;
    return chooser;
}

} // namespace

// The count is taken once, from the caller, and is used only for the "deleted" figure shown to the
// operator; it does not limit what is deleted.
BrowseFile::BrowseFile(int count, QWidget* parent) : CDialog(269, parent), existingCount(count)
{
    setWindowTitle(QStringLiteral("Import Contact"));
    resize(406, 190);
}

BrowseFile::~BrowseFile() = default;

void BrowseFile::SetOpenFileChooser(OpenFileChooser chooser) { openFileChooser() = std::move(chooser); }

BOOL BrowseFile::OnInitDialog()
{
    CDialog::OnInitDialog();
    const TranslatedTextsRecord& t = TranslatedTexts;
    setWindowTitle(t.t_import_contact_title);
    // The buttons must exist before the tooltip is set and before UpdateFoundText and
    // PlaceControls run further down.
    LoadTheme();
    textFont = QFont(QStringLiteral("Verdana"));
    textFont.setPointSize(8);
    const std::pair<int, QString> labels[] = {
        {IDC_PATH, t.t_import_contact_browse}, {IDC_DELETE_LABEL, t.t_import_contact_delete}, {IDC_FOUND, QString()}};
    // Each label gets its control id, because the texts are later set, read back and placed
    // through that id and no pointer to the label is kept.
    for (const auto& [id, text] : labels) {
        auto* label = new QLabel(text, this);
        ::SetDlgCtrlID(label, id);
        label->setFont(textFont);
    }
    m_browse->setToolTip(t.t_browse_file);
    OnCommandId(IDC_BROWSE, [this] { OnBnClickedBrowse(); });
    OnCommandId(IDC_DELETE_ALL, [this] { OnBnClickedDelete(); });
    rows.clear();
    UpdateFoundText();
    PlaceControls();
    return TRUE;
}

void BrowseFile::LoadTheme()
{
    PaintContactDialog(*this);

    CThemeFiles files;
    files.CurrentFolder();
    // A missing image is logged and the button stays usable without it.
    const auto load = [&files](CGdipButton* button, const QString& name, bool alternate) {
        const QString path = files.ImagePath(name);
        if (!(alternate ? button->LoadAlternateImage(path) : button->LoadMainImage(path)))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + name);
    };
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    m_browse = new CGdipButton(this, IDC_BROWSE);
    m_delete = new CGdipButton(this, IDC_DELETE_ALL);
    load(m_ok, QStringLiteral("TabSmallOFF"), false);
    load(m_cancel, QStringLiteral("TabSmallOFF"), false);
    load(m_browse, QStringLiteral("OpenFile"), false);
    load(m_delete, QStringLiteral("ActiveOFF"), false);
    load(m_delete, QStringLiteral("ActiveON"), true);
    // State 0 means the contacts are kept and state 1 that they are deleted; DeleteAll reads the
    // choice from here, so the button itself is the only record of it.
    m_delete->SetState(0);

    const QRect face = files.ImageRect(QStringLiteral("TabSmallOFF"));
    const QRect open = files.ImageRect(QStringLiteral("OpenFile"));
    QString fontFace = QStringLiteral("Arial");
    int size = 80, fr = 0, fg = 0, fb = 0;
    consoleHost().GetTabFont(fontFace, size, fr, fg, fb);
    size -= 40;
    const std::pair<CGdipButton*, QString> captions[] = {{m_ok, TranslatedTexts.t_ok},
                                                         {m_cancel, TranslatedTexts.t_cancel}};
    for (const auto& [button, caption] : captions) {
        int x = 0, y = 0;
        // Both captions are centred on the same face rectangle, but x and y are worked out per
        // caption because the translated texts differ in width.
        CThemeFiles::CenterText(button, size, fontFace, caption, x, y, face);
        button->SetCaption(true, caption, x, y, fontFace, size, fr, fg, fb);
        // An empty image size falls back to 80 by 24, so the button still has an area to click.
        // The browse and delete buttons do the same with 32 by 32.
        button->resize(face.size().isEmpty() ? QSize(80, 24) : face.size());
    }
    for (CGdipButton* button : {m_browse, m_delete})
        button->resize(open.size().isEmpty() ? QSize(32, 32) : open.size());
}

// A cancelled choice returns before anything changes, so the path, rows and count of an earlier
// file stay and can still be imported.
void BrowseFile::OnBnClickedBrowse()
{
    const QString path = openFileChooser() ? openFileChooser()(this)
                                           : QFileDialog::getOpenFileName(this, QStringLiteral("Import File"),
                                                                          QString(), QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    SetDlgItemText(IDC_PATH, QFileInfo(path).absoluteFilePath());
    if (!ParseCsvFile(path)) {
        ::MessageBox(GetSafeHwnd(), QStringLiteral("Error Parsing .CSV File"), QStringLiteral("Error"), MB_OK);
        // The list is emptied so that OK cannot import rows left from an earlier file or read
        // before the error. The path of the failed file stays on show, with a count of 0.
        rows.clear();
    }
    UpdateFoundText();
}

bool BrowseFile::ParseCsvFile(const QString& path) { return ContactCsvFile::ParseFile(path, rows); }

// The button is null until OnInitDialog has run; until then the answer is false, which means
// nothing is to be deleted.
bool BrowseFile::DeleteAll() const { return m_delete && m_delete->GetState() == 1; }

void BrowseFile::OnBnClickedDelete()
{
    m_delete->SetState(DeleteAll() ? 0 : 1);
    m_delete->update();
    UpdateFoundText();
}

QString BrowseFile::FoundText() const { return GetDlgItemText(IDC_FOUND); }

void BrowseFile::UpdateFoundText()
{
    const TranslatedTextsRecord& t = TranslatedTexts;
    // With 12 rows read and an existing count of 40, the lines end in 12 and 40 while delete is
    // chosen, and in 12 and 0 when it is not.
    SetDlgItemText(IDC_FOUND, t.t_import_contact_added + QStringLiteral(": ") + QString::number(rows.size()) +
                                  QLatin1Char('\n') + t.t_import_contact_deleted + QStringLiteral(": ") +
                                  (DeleteAll() ? QString::number(existingCount) : QStringLiteral("0")));
}

// The choice is read once, so the question asked and the import that follows use the same value.
// Declining the question, or a failed import, leaves the dialog open with its rows intact.
void BrowseFile::OnBnClickedOk()
{
    const bool replace = DeleteAll();
    if (replace) {
        MessageAlert confirm(TranslatedTexts.t_message_contact_delete, TranslatedTexts.t_message_contact_delete_text2);
        if (confirm.DoModal() != IDOK)
            return;
    }
    if (InsertContacts(replace))
        EndDialog(IDOK);
}

bool BrowseFile::InsertContacts(bool replace)
{
    if (AppSettings.Contact_dbType == DbTypeSqlServer)
        return InsertSqlServerContacts(replace);
    // The MySQL directory is read only.
    if (AppSettings.Contact_dbType == DbTypeMySql) {
        ::MessageBox(GetSafeHwnd(), QStringLiteral("This contact directory cannot be changed from here"),
                     TranslatedTexts.t_import_contact_title, MB_OK | MB_ICONERROR);
        return false;
    }
    // Nothing to add and nothing to delete counts as success, so OK just closes the dialog. An
    // empty list with replace set goes on, since the deletion still has to happen.
    if (rows.empty() && !replace)
        return true;

    std::unique_ptr<MessageProgressBar> progress = StartProgress();
    const auto step = [&progress](int n) {
        if (progress)
            progress->SendMessage(WM_PROGRESS_POS, WPARAM(n), 0);
    };

    bool stored = false;
    // Collected while the address book is written and then handed to the store into the copy, so
    // the two calls must keep this order.
    std::vector<qint64> ids;
    CSQLiteDB book;
    if (book.open(LocalAddressBookPath())) {
        stored = ContactCsvFile::StoreContacts(book, rows, replace, true, &ids, nullptr, step);
        book.close();
    }
    // A failure in the copy is only logged: the result follows the address book, which by then
    // holds the contacts. A book that cannot be opened ends here too, with stored still false.
    if (!stored) {
        AppLog(QStringLiteral("OnBnClickedOk"), QStringLiteral("Exec failed importing contacts in Contact Database"));
    } else if (CSQLiteDB* copy = AppSettings.ContactDBinMemory ? ContactMemoryCopy() : nullptr) {
        // The copy's LDAP entries are not the address book's: the delete
        // leaves them.
        if (replace)
            copy->execute(QStringLiteral("DELETE FROM Contact WHERE Source IS NOT 1"));
        // Replace is false here because the deletion has just been done by the statement above.
        // Its IS NOT also matches rows whose Source is NULL, which a plain <> would leave behind.
        if (!ContactCsvFile::StoreContacts(*copy, rows, false, false, nullptr, &ids))
            AppLog(QStringLiteral("OnBnClickedOk"), QStringLiteral("Exec failed importing contacts in the copy"));
    }
    if (progress)
        progress->hide();
    // StartProgress disabled the dialog, so it is enabled again on success and on failure alike,
    // before any message box opens.
    setEnabled(true);
    if (!stored)
        ::MessageBox(GetSafeHwnd(), QStringLiteral("The contacts could not be imported: the address book is unchanged"),
                     TranslatedTexts.t_import_contact_title, MB_OK | MB_ICONERROR);
    return stored;
}

// The result is null when there are no rows, so callers test it before use. The caller must enable
// the dialog again when its work ends.
std::unique_ptr<MessageProgressBar> BrowseFile::StartProgress()
{
    std::unique_ptr<MessageProgressBar> progress;
    if (!rows.empty()) {
        progress = std::make_unique<MessageProgressBar>(TranslatedTexts.t_import_contact_title, TranslatedTexts.t_wait);
        progress->Create();
        // The upper end is the number of rows, the scale on which the import's step callback
        // reports its position.
        progress->SendMessage(WM_PROGRESS_RANGE, 0, LPARAM(rows.size()));
        progress->show();
    }
    // While disabled, the dialog takes no clicks, so OK cannot start a second import and Browse
    // cannot change the rows being written.
    setEnabled(false);
    return progress;
}

bool BrowseFile::InsertSqlServerContacts(bool replace)
{
    if (rows.empty() && !replace)
        return true;
    std::unique_ptr<MessageProgressBar> progress = StartProgress();
    QStringList dropped;
    QString error;
    // Deletion and insertion go in one call, and the in-memory copy is not touched on this path.
    // Fields listed in dropped lead to a warning but not to a failure, so the dialog still closes.
    const bool stored = SqlServerContacts::Import(
        rows, replace,
        [&progress](int n) {
            if (progress)
                progress->SendMessage(WM_PROGRESS_POS, WPARAM(n), 0);
        },
        dropped, error);
    if (progress)
        progress->hide();
    setEnabled(true);
    if (!stored) {
        AppLog(QStringLiteral("OnBnClickedOk"), error);
        ::MessageBox(GetSafeHwnd(), QStringLiteral("The contacts could not be imported: the directory is unchanged"),
                     TranslatedTexts.t_import_contact_title, MB_OK | MB_ICONERROR);
    } else if (!dropped.isEmpty()) {
        ::MessageBox(GetSafeHwnd(),
                     QStringLiteral("The contact directory keeps no ") + dropped.join(QStringLiteral(", ")) +
                         QStringLiteral(": these fields were not imported"),
                     TranslatedTexts.t_import_contact_title, MB_OK | MB_ICONWARNING);
    }
    return stored;
}

void BrowseFile::resizeEvent(QResizeEvent* e)
{
    CDialog::resizeEvent(e);
    // A resize can arrive before LoadTheme has run. Testing m_ok covers all four buttons, since
    // they are created one straight after the other.
    if (m_ok)
        PlaceControls();
}

// At 406 by 190 with 32 by 32 icons, the delete button sits at y 39, the path label at x 46, y 16
// and the count text at y 71. With 80 by 24 buttons, OK goes to x 123 and Cancel to x 203, both at
// y 159.
void BrowseFile::PlaceControls()
{
    const QSize open = m_browse->size();
    const int w = open.width(), h = open.height();
    m_browse->move(7, 7);
    m_delete->move(7, 7 + h);
    // A control that does not exist is skipped, and a width that would turn negative in a narrow
    // dialog becomes 0.
    const auto place = [this](int id, int x, int y, int cx, int cy) {
        if (QWidget* c = GetDlgItem(id))
            c->setGeometry(x, y, std::max(0, cx), cy);
    };
    place(IDC_PATH, w + 14, 7 + (h - 14) / 2, width() - 14 - w, 14);
    place(IDC_DELETE_LABEL, w + 14, 7 + h + (h - 14) / 2, width() - 14 - w, 14);
    place(IDC_FOUND, 7, 7 + 2 * h, width() - 14, 28);
    const QSize button = m_ok->size();
    const int x = (width() - 2 * button.width()) / 2;
    const int y = height() - 7 - button.height();
    m_ok->move(x, y);
    m_cancel->move(x + button.width(), y);
}
