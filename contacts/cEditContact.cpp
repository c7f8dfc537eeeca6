/*
 * Builds the contact editor's labels, edits and buttons, fills them from presets or from the
 * stored contact, and writes the result back. OnInitDialog must run before the edits or buttons
 * are used, because it creates them; LoadContact then keeps the stored row in a member that
 * ReadEdits starts from when saving. OnBnClickedOk passes that contact to Save, which branches on
 * the configured source type and writes the source before the in-memory copy. A true result from
 * Save closes the dialog, a false one leaves it open with its texts.
 */
#include "contacts/cEditContact.h"

#include "contacts/ContactMemoryCopy.h"
#include "contacts/ContactRows.h"
#include "contacts/ContactsHost.h"
#include "contacts/MySqlContactSource.h"
#include "contacts/SqlServerContacts.h"
#include "controls/CGdipButton.h"
#include "controls/ConsoleHost.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QResizeEvent>

namespace {

// Ties an edit's control ID to its label's ID and caption. The caption is a pointer to member, so
// the constant table holds no text itself: OnInitDialog looks it up in TranslatedTexts each time a
// dialog is built.
struct Field {
    int edit;
    int label;
    QString TranslatedTextsRecord::*term;
};

// The rows of the dialog, left column then right column.
const Field kFields[10] = {
    {cEditContact::IDC_FIRST_NAME, 1204, &TranslatedTextsRecord::t_contact_firstName},
    {cEditContact::IDC_LAST_NAME, 1205, &TranslatedTextsRecord::t_contact_lastName},
    {cEditContact::IDC_COMPANY, 1206, &TranslatedTextsRecord::t_contact_company},
    {cEditContact::IDC_DEPARTMENT, 1211, &TranslatedTextsRecord::t_contact_department},
    {cEditContact::IDC_JOBTITLE, 1212, &TranslatedTextsRecord::t_contact_jobtitle},
    {cEditContact::IDC_NOTES, 1213, &TranslatedTextsRecord::t_contact_note},
    {cEditContact::IDC_NUMBER, 1210, &TranslatedTextsRecord::t_contact_number},
    {cEditContact::IDC_MOBILE, 1214, &TranslatedTextsRecord::t_contact_mobilenumber},
    {cEditContact::IDC_OFFICE, 1216, &TranslatedTextsRecord::t_contact_companynumber},
    {cEditContact::IDC_HOME, 1217, &TranslatedTextsRecord::t_contact_homenumber},
};

// Selects the edits that OnInitDialog gives the digits-only validator.
bool isNumberField(int id)
{
    return id == cEditContact::IDC_NUMBER || id == cEditContact::IDC_MOBILE || id == cEditContact::IDC_OFFICE ||
           id == cEditContact::IDC_HOME;
}

// Without an owner the message box gets a null window handle, so it is shown unowned instead of
// failing.
void tell(QWidget* owner, const QString& text, const QString& caption, UINT icon)
{
    const CWnd* wnd = owner ? CWndFromWidget(owner) : nullptr;
    ::MessageBox(wnd ? wnd->GetSafeHwnd() : nullptr, text, caption, MB_OK | icon);
}

// The MySQL directory's side of a save: the directory first, then the copy
// re-reads the contact from it under the directory's Id. False when the
// dialog stays open.
bool saveToMySql(QWidget* owner, bool addMode, int contactId, const ContactInfo& c)
{
    const QString failed = QStringLiteral("The contact could not be saved");
    // Both message paths below share this caption, so a refusal and a failure carry the title of
    // the mode the operator is in.
    const QString caption = addMode ? TranslatedTexts.t_edit_contact_add : TranslatedTexts.t_edit_contact_edit;
    // The directory has no company column.
    if (!c.company.isEmpty() && c.company != QStringLiteral("ND")) {
        // Refused before connecting, so nothing has been written when the operator goes back to
        // empty the field. The text ND passes as if the company were empty.
        tell(owner, QStringLiteral("The MySQL directory has no company field: empty the company to save this contact"),
             caption, MB_ICONWARNING);
        return false;
    }
    MySqlContactSource directory;
    // Logs the directory's error, shows it and yields false, so each failing step can simply
    // return fail(). It captures the directory by reference and therefore reports the error of the
    // step that just failed.
    const auto fail = [&] {
        AppLog(QStringLiteral("OnBnClickedOk"), QStringLiteral("MySQL: ") + directory.Error());
        tell(owner, failed + QStringLiteral(": ") + directory.Error(), caption, MB_ICONERROR);
        return false;
    };
    if (!directory.Connect())
        return fail();
    qint64 id = contactId;
    if (addMode) {
        bool duplicate = false;
        // Two results come back: the return value says whether the query worked, the flag whether
        // a match exists. Only a working query may decide about the duplicate.
        if (!directory.FindDuplicate(c, duplicate))
            return fail();
        if (duplicate) {
            tell(owner, QStringLiteral("This contact is already present"), QStringLiteral("Add New Contact"),
                 MB_ICONINFORMATION);
            // True means that the dialog closes, not that a row was written: the contact already
            // exists, so nothing is added.
            return true;
        }
        const std::optional<qint64> newId = directory.Add(c);
        if (!newId)
            return fail();
        // The copy must use the ID the directory assigned, because contactId is -1 in add mode.
        id = *newId;
    } else if (!directory.Update(id, c)) {
        return fail();
    }
    // With the in-memory copy switched off, the && stops before CopyMySqlContact. A failure here
    // still ends in true, because the directory write has already succeeded and adding again would
    // meet the duplicate check.
    if (AppSettings.ContactDBinMemory && !CopyMySqlContact(directory, id)) {
        // The directory holds the contact; the next refresh brings it in.
        AppLog(QStringLiteral("OnBnClickedOk"), QStringLiteral("Error writing the contact to the in-memory copy"));
        tell(owner, failed, caption, MB_ICONERROR);
    }
    return true;
}

} // namespace

// Only stores the arguments and sets title and size; the controls come in OnInitDialog. In add
// mode the passed ID is ignored and -1 is kept, so a stale selection cannot be taken for the
// contact to change.
cEditContact::cEditContact(QWidget* parent, int id, bool add, const QString& name, const QString& secondName,
                           const QString& company, const QString& number)
    : CDialog(172, parent), addMode(add), contactId(add ? -1 : id), presetName(name), presetSecondName(secondName),
      presetCompany(company), presetNumber(number)
{
    setWindowTitle(QStringLiteral("Edit Contact"));
    resize(456, 430);
}

cEditContact::~cEditContact() = default;

// Gives null when the control does not exist yet or is not a line edit. UpdateOkState relies on
// that while the dialog is being built.
QLineEdit* cEditContact::Edit(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }

// Order matters here: the buttons first, then all the fields, then their texts, since setting a
// text fires UpdateOkState and the presets and LoadContact expect every edit to exist. The
// explicit UpdateOkState near the end covers the case where no text changed, such as adding
// without presets.
BOOL cEditContact::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadTheme();
    textFont = QFont(QStringLiteral("Verdana"));
    textFont.setPointSize(8);
    const TranslatedTextsRecord& t = TranslatedTexts;
    for (const Field& f : kFields) {
        auto* label = new QLabel(t.*(f.term), this);
        ::SetDlgCtrlID(label, f.label);
        label->setFont(textFont);
        auto* edit = new QLineEdit(this);
        ::SetDlgCtrlID(edit, f.edit);
        edit->setFont(textFont);
        // The pattern also matches an empty text, so a number can be cleared. The validator limits
        // what is typed or pasted; a text set by code is not refused by it. The edit is its parent
        // and deletes it.
        if (isNumberField(f.edit))
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        if (f.edit == IDC_FIRST_NAME || f.edit == IDC_LAST_NAME || f.edit == IDC_COMPANY || f.edit == IDC_NUMBER)
            connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkState(); });
    }
    if (addMode) {
        setWindowTitle(t.t_edit_contact_add);
        const std::pair<int, const QString*> presets[] = {{IDC_FIRST_NAME, &presetName},
                                                          {IDC_LAST_NAME, &presetSecondName},
                                                          {IDC_COMPANY, &presetCompany},
                                                          {IDC_NUMBER, &presetNumber}};
        // An empty preset leaves its edit untouched.
        for (const auto& [id, text] : presets)
            if (!text->isEmpty())
                Edit(id)->setText(*text);
    } else {
        LoadContact();
        setWindowTitle(t.t_edit_contact_edit);
    }
    QLineEdit* first = Edit(IDC_FIRST_NAME);
    first->setFocus();
    first->selectAll();
    UpdateOkState();
    PlaceControls();
    return TRUE;
}

// PaintContactDialog runs first because the buttons take their background from the dialog's
// palette. The buttons must exist before PlaceControls, which reads their size without a null
// check.
void cEditContact::LoadTheme()
{
    PaintContactDialog(*this);
    const QColor background = palette().color(QPalette::Window);

    CThemeFiles files;
    files.CurrentFolder();
    const QString image = files.ImagePath(QStringLiteral("TabSmallOFF"));
    const QRect face = files.ImageRect(QStringLiteral("TabSmallOFF"));
    QString fontFace = QStringLiteral("Arial");
    // Starting values for GetTabFont, which receives them by reference along with the font face.
    int size = 80, fr = 0, fg = 0, fb = 0;
    consoleHost().GetTabFont(fontFace, size, fr, fg, fb);
    size -= 40;
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    const std::pair<CGdipButton*, QString> buttons[] = {{m_ok, TranslatedTexts.t_ok},
                                                        {m_cancel, TranslatedTexts.t_cancel}};
    for (const auto& [button, caption] : buttons) {
        if (!button->LoadMainImage(image))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
        int x = 0, y = 0;
        // Works out x and y for this caption within the picture's rectangle; SetCaption needs
        // them, so the order of the two calls is fixed.
        CThemeFiles::CenterText(button, size, fontFace, caption, x, y, face);
        button->SetCaption(true, caption, x, y, fontFace, size, fr, fg, fb);
        button->SetBackColor(background.red(), background.green(), background.blue());
        // If the theme gives no usable rectangle, 80 by 24 keeps the button visible and gives
        // PlaceControls a size to centre.
        button->resize(face.size().isEmpty() ? QSize(80, 24) : face.size());
    }
}

// Reads the row for contactId from the configured source: MySQL, SQL Server, or the local address
// book for every other type. A failed directory read is logged, not shown in a box, and the edits
// stay empty, as they do when the row is missing or has no phone number.
void cEditContact::LoadContact()
{
    std::optional<ContactInfo> row;
    if (AppSettings.Contact_dbType == DbTypeMySql) {
        MySqlContactSource directory;
        if (!directory.Connect() || !directory.ReadForEditor(contactId, row))
            AppLog(QStringLiteral("OnInitDialog"), QStringLiteral("MySQL: ") + directory.Error());
    } else if (AppSettings.Contact_dbType == DbTypeSqlServer) {
        QString error;
        row = SqlServerContacts::Read(contactId, error);
        if (!error.isEmpty())
            AppLog(QStringLiteral("OnInitDialog"), error);
    } else {
        CSQLiteDB book;
        if (!book.open(LocalAddressBookPath()))
            return;
        row = ContactRows::Read(book, contactId);
        book.close();
    }
    // A contact without a first name is shown too, so that saving it does
    // not wipe its other texts.
    if (!row || row->phoneNumber.isEmpty())
        return;
    // The whole row is kept before the texts are shortened for display, so ReadEdits can carry
    // over the members that have no edit.
    loaded = *row;
    const std::pair<int, QString> values[] = {
        {IDC_FIRST_NAME, row->firstName.left(254)},   {IDC_LAST_NAME, row->lastName.left(254)},
        {IDC_COMPANY, row->company.left(254)},        {IDC_DEPARTMENT, row->department.left(254)},
        {IDC_JOBTITLE, row->jobTitle.left(254)},      {IDC_NOTES, row->notes.left(kNotesMax)},
        {IDC_NUMBER, row->phoneNumber.left(20)},      {IDC_MOBILE, row->additionalNumber1.left(254)},
        {IDC_OFFICE, row->additionalNumber2.left(254)}, {IDC_HOME, row->additionalNumber3.left(254)}};
    for (const auto& [id, text] : values)
        Edit(id)->setText(text);
}

// State 2 blocks saving and 0 allows it; OnBnClickedOk tests the same value. A last name with
// number 12 gives 0, a number alone gives 2. The number edit is created after both name edits, so
// once it exists they can be read without a null check.
void cEditContact::UpdateOkState()
{
    if (!m_ok || !Edit(IDC_NUMBER))
        return;
    const bool named = !Edit(IDC_FIRST_NAME)->text().isEmpty() || !Edit(IDC_LAST_NAME)->text().isEmpty();
    m_ok->SetState(named && !Edit(IDC_NUMBER)->text().isEmpty() ? 0 : 2);
    m_ok->update();
}

// Starts from the loaded row and overwrites what the dialog shows, cutting each text to its limit:
// of a 25-digit number the first 19 digits are kept. In add mode the loaded row is still a default
// ContactInfo. The three extra labels are replaced by the current translated captions, whatever
// the row held before.
ContactInfo cEditContact::ReadEdits() const
{
    ContactInfo c = loaded;
    const auto text = [this](int id, int max) { return Edit(id)->text().left(max); };
    c.firstName = text(IDC_FIRST_NAME, kTextMax);
    c.lastName = text(IDC_LAST_NAME, kTextMax);
    c.company = text(IDC_COMPANY, kTextMax);
    c.department = text(IDC_DEPARTMENT, kTextMax);
    c.jobTitle = text(IDC_JOBTITLE, kTextMax);
    c.notes = text(IDC_NOTES, kNotesMax);
    c.phoneNumber = text(IDC_NUMBER, kNumberMax);
    c.additionalNumber1 = text(IDC_MOBILE, kNumberMax);
    c.additionalNumber2 = text(IDC_OFFICE, kNumberMax);
    c.additionalNumber3 = text(IDC_HOME, kNumberMax);
    const TranslatedTextsRecord& t = TranslatedTexts;
    c.additionalLabel1 = t.t_contact_mobilenumber;
    c.additionalLabel2 = t.t_contact_companynumber;
    c.additionalLabel3 = t.t_contact_homenumber;
    return c;
}

void cEditContact::OnBnClickedOk()
{
    // OnOK also leads here, so the state is checked again rather than relying on the button to
    // hold back the call.
    if (!m_ok || m_ok->GetState() == 2)
        return;
    const ContactInfo c = ReadEdits();
    if (c.phoneNumber.isEmpty() || (c.firstName.isEmpty() && c.lastName.isEmpty() && c.company.isEmpty()))
        return;
    if (Save(c))
        EndDialog(IDOK);
}

// Writes the source first and the in-memory copy last, so a source failure leaves the copy
// unchanged. MySQL has its own path; the rest handles the local book, LDAP, which also uses the
// local book here, and SQL Server. True closes the dialog, also for a duplicate that was not
// added.
bool cEditContact::Save(const ContactInfo& c)
{
    if (AppSettings.Contact_dbType == DbTypeMySql)
        return saveToMySql(this, addMode, contactId, c);
    const bool local = AppSettings.Contact_dbType == DbTypeLocal || AppSettings.Contact_dbType == DbTypeLdap;
    // Null when the in-memory copy is switched off, which is why each later use tests it.
    CSQLiteDB* copy = AppSettings.ContactDBinMemory ? ContactMemoryCopy() : nullptr;
    const QString duplicate = QStringLiteral("This contact is already present");
    const QString failed = QStringLiteral("The contact could not be saved");

    CSQLiteDB book;
    if (local && !book.open(LocalAddressBookPath())) {
        tell(this, failed, TranslatedTexts.t_edit_contact_edit, MB_ICONERROR);
        return false;
    }
    // Closes the address book on every return below. It is declared after the book and so is
    // destroyed before it, while the reference is still valid. The flag can simply be local,
    // because a failed open has already returned.
    struct Closer {
        CSQLiteDB& db;
        bool open;
        ~Closer()
        {
            if (open)
                db.close();
        }
    } closer{book, local};

    // Duplicates matter only when adding; an edited contact would match itself. The copy is asked
    // first and the book only if the copy has no match. SQL Server is asked separately below.
    if (addMode && ((copy && ContactRows::FindDuplicate(*copy, c)) || (local && ContactRows::FindDuplicate(book, c)))) {
        tell(this, duplicate, QStringLiteral("Add New Contact"), MB_ICONINFORMATION);
        return true;
    }
    // The directory's ID of a contact added there, for the copy's row.
    qint64 sourceId = -1;
    if (AppSettings.Contact_dbType == DbTypeSqlServer) {
        QString error;
        if (addMode) {
            // An empty optional means the count failed and keeps the dialog open; a count of 0
            // means the contact is new and may be written.
            const std::optional<long long> found = SqlServerContacts::CountDuplicates(c, error);
            if (!found) {
                AppLog(QStringLiteral("OnBnClickedOk"), error);
                tell(this, failed, TranslatedTexts.t_edit_contact_add, MB_ICONERROR);
                return false;
            }
            if (*found > 0) {
                tell(this, duplicate, QStringLiteral("Add New Contact"), MB_ICONINFORMATION);
                return true;
            }
        }
        QStringList dropped;
        // As in the constructor, -1 stands for a new contact. Write also collects the fields the
        // directory does not keep, which are reported below without stopping the save.
        if (!SqlServerContacts::Write(c, addMode ? -1 : contactId, dropped, error)) {
            AppLog(QStringLiteral("OnBnClickedOk"), error);
            tell(this, failed, addMode ? TranslatedTexts.t_edit_contact_add : TranslatedTexts.t_edit_contact_edit,
                 MB_ICONERROR);
            return false;
        }
        // Write returns only success, so the new row's ID is looked up by its contents. If the
        // lookup finds none, -1 goes to the copy's insert, the same value the local book gets for
        // a new row.
        if (addMode)
            sourceId = SqlServerContacts::FindId(c, error).value_or(-1);
        if (!dropped.isEmpty())
            tell(this, QStringLiteral("The contact directory keeps no ") + dropped.join(QStringLiteral(", ")) +
                           QStringLiteral(": these fields were not saved"),
                 TranslatedTexts.t_edit_contact_edit, MB_ICONWARNING);
    }

    // The source first: its ID is the copy's ID, so edit and delete always
    // reach the same contact in both.
    qint64 id = contactId;
    if (local) {
        if (addMode) {
            const std::optional<qint64> newId = ContactRows::Insert(book, c, -1, true);
            if (!newId) {
                tell(this, failed, TranslatedTexts.t_edit_contact_add, MB_ICONERROR);
                return false;
            }
            // Replaces the -1 of add mode, so that the copy's row below gets the ID the book has
            // just assigned.
            id = *newId;
        } else if (!ContactRows::Update(book, c, id, true)) {
            tell(this, failed, TranslatedTexts.t_edit_contact_edit, MB_ICONERROR);
            return false;
        }
    }
    // When editing, a failed update of the copy falls back to inserting the contact under the same
    // ID, which covers a row the copy does not hold. For a new contact, the ID comes from the
    // local book or from the SQL Server lookup.
    if (copy) {
        bool ok;
        if (addMode)
            ok = ContactRows::Insert(*copy, c, local ? id : sourceId, false).has_value();
        else
            ok = ContactRows::Update(*copy, c, id, false) || ContactRows::Insert(*copy, c, id, false).has_value();
        if (!ok) {
            // The source holds the contact; the copy shows it after the next
            // start.
            AppLog(QStringLiteral("OnBnClickedOk"), QStringLiteral("Error writing the contact to the in-memory copy"));
            tell(this, failed, TranslatedTexts.t_edit_contact_edit, MB_ICONERROR);
        }
    }
    // Reached even if the copy failed, since the source write has succeeded by now.
    return true;
}

// A resize can arrive before OnInitDialog has created the buttons, and PlaceControls dereferences
// them.
void cEditContact::resizeEvent(QResizeEvent* e)
{
    CDialog::resizeEvent(e);
    if (m_ok)
        PlaceControls();
}

// Fills the two columns alternately: even indexes of kFields go left, odd ones right, two per row.
// Index 5, for example, is row 2 on the right, with its label at y = 16 + 96 = 112 and its edit at
// 130. A new field therefore shifts all those after it, and the loop bound must match the table.
void cEditContact::PlaceControls()
{
    const int half = width() / 2;
    for (int i = 0; i < 10; ++i) {
        const int x = i % 2 == 0 ? 16 : half;
        const int row = i / 2;
        if (QWidget* label = GetDlgItem(kFields[i].label))
            label->setGeometry(x, 16 + 48 * row, 120, 14);
        if (QWidget* edit = GetDlgItem(kFields[i].edit))
            edit->setGeometry(x, 34 + 48 * row, 120, 18);
    }
    // Centres the pair at the bottom with one pixel between them. At 456 by 430 with 80 by 24
    // buttons, OK lands at x = 148, y = 402 and Cancel at x = 229.
    const QSize button = m_ok->size();
    const int x = (width() - 2 * button.width()) / 2;
    const int y = height() - 4 - button.height();
    m_ok->move(x, y);
    m_cancel->move(x + button.width() + 1, y);
}
