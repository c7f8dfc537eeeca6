/*
 * Runs the contacts tab: search, list, details, dialling, sorting, editing, import and export. A
 * change of search text, sort order or contacts leads to FillList, which empties the model and
 * fills it from the in-memory copy, the local address book or, through a worker thread, SQL
 * Server. While a fill runs, contactListFilling makes the selection handlers ignore the signals it
 * causes. Deletions go to the source first and to the copy only after that succeeded. Timers build
 * the copy once and then refresh it; waits run nested event loops, so code after them checks that
 * the tab still exists.
 */
#include "contacts/cContact.h"

#include "contacts/BrowseFile.h"
#include "contacts/ContactCopyWorker.h"
#include "contacts/ContactCsvFile.h"
#include "contacts/ContactGlobals.h"
#include "contacts/ContactListModel.h"
#include "contacts/ContactMemoryCopy.h"
#include "contacts/ContactQuery.h"
#include "contacts/ContactRows.h"
#include "contacts/ContactsHost.h"
#include "contacts/MySqlContactSource.h"
#include "contacts/SqlServerContacts.h"
#include "contacts/cEditContact.h"
#include "controls/CGdipButton.h"
#include "controls/ConsoleHost.h"
#include "controls/CThemeFiles.h"
#include "controls/MessageAlert.h"
#include "controls/MessageProgressBar.h"
#include "controls/PictureList.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TranslatedTexts.h"
#include "foundation/WinVersionInfo.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/WindowMessages.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kIconColumnWidth = 52;
constexpr int kPictureSize = 48;
// The first five entries must stay in the order of the captions in LoadTheme, and the search
// button must stay last: loops address it as index 5 and treat it apart.
constexpr int kButtonIds[6] = {cContact::IDC_ADD,    cContact::IDC_EDIT,   cContact::IDC_DELETE,
                               cContact::IDC_IMPORT, cContact::IDC_EXPORT, cContact::IDC_SEARCH};

// ShowDetails reads this by position: four texts in columns 0 to 3, then label and number in turn
// from column 4. A column added in front would shift all of them.
const QString kDetailsSql = QStringLiteral(
    "SELECT Company, Department, JobTitle, Notes, AdditionalLabel1, AdditionalNumber1, AdditionalLabel2, "
    "AdditionalNumber2, AdditionalLabel3, AdditionalNumber3, AdditionalLabel4, AdditionalNumber4, AdditionalLabel5, "
    "AdditionalNumber5 FROM Contact WHERE ID = ?");

// One chooser is shared by all tabs and is created at the first call. While it is empty, the
// export asks with the normal file dialog.
cContact::SaveFileChooser& saveFileChooser()
{
    static cContact::SaveFileChooser chooser;
    return chooser;
}

QString programTitle() { return QStringLiteral(QV_PRODUCT_NAME); }

// A list picture: pixels of exactly red 25, green 0, blue 0 are transparent.
QIcon loadListPicture(const QString& path)
{
    const QImage image(path);
    // A picture that cannot be loaded gives an empty icon, and the list works on without it.
    if (image.isNull())
        return QIcon();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(25, 0, 0), Qt::MaskInColor)));
    return QIcon(pixmap);
}

// The weight a face's "_x" ending names; the ending is removed from the face.
int takeWeight(QString& face)
{
    // "Verdana_b" becomes "Verdana" with 700 and "Arial" stays as it is with 400. An ending with
    // an unlisted letter is kept as part of the face, also with 400.
    static const std::pair<QChar, int> weights[] = {{u't', 100}, {u'g', 200}, {u'l', 300}, {u'n', 400}, {u'm', 500},
                                                     {u's', 600}, {u'b', 700}, {u'e', 800}, {u'h', 900}};
    if (face.size() >= 2 && face.at(face.size() - 2) == u'_')
        for (const auto& [letter, weight] : weights)
            if (face.back() == letter) {
                face.chop(2);
                return weight;
            }
    return 400;
}

QFont makeFont(const QString& face, int weight, int pixelHeight)
{
    QFont f(face);
    // Qt rejects a pixel size of zero or less, so very small theme sizes end at one pixel.
    f.setPixelSize(std::max(1, pixelHeight));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

// SQLite's text pointer is valid only until the statement moves on or is finalized, so the text is
// copied into a QString at once.
QString columnText(sqlite3_stmt* st, int column, int max)
{
    QString out;
    CSQLiteDB::copyText(out, sqlite3_column_text(st, column), max);
    return out;
}

bool showsCompany() { return AppSettings.Contact_ShowCompany != 0; }
bool showsDepartment() { return AppSettings.Contact_ShowDepartment != 0; }
// When this is true, the list, the details and the contact count work on the copy; otherwise they
// go to the configured source. It is read anew at each call.
bool inMemory() { return AppSettings.ContactDBinMemory != 0; }

} // namespace

cContact::cContact(QWidget* parent) : CDialog(166, parent)
{
    // The base class is a dialog; this flag makes it an ordinary child widget within its parent
    // instead of a window of its own.
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(true);
    OnMessage(WM_CONTACT_FOCUS, [this](WPARAM, LPARAM) { return OnFocusSearch(); });
}

// The copy lives as long as the tab that built it: until the main window
// closes. A build or refresh still waiting for its source is abandoned.
cContact::~cContact()
{
    // The worker goes first because its jobs hold a pointer to this tab. m_copyWait points to a
    // loop on the stack of WaitForCopy, which may still be running further down the call stack;
    // quitting lets it return and find the tab gone.
    m_copyWorker.reset();
    if (m_copyWait)
        m_copyWait->quit();
    ResetMemoryCopy();
}

void cContact::SetSaveFileChooser(SaveFileChooser chooser) { saveFileChooser() = std::move(chooser); }

// ---- Initialisation ----

BOOL cContact::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The order matters: LoadTheme sets the colours and CreateFonts the fonts that CreateControls
    // uses, and SetUpColumns needs the model created there. Its column count is in turn read by
    // DrawSortHeader and Layout.
    LoadTheme();
    CreateFonts();
    CreateControls();
    SetUpColumns();
    if (AppSettings.BlindOperator)
        m_list->horizontalHeader()->hide();
    // Covers add, edit, delete, import and export. The search button at index 5 is left out, as it
    // stays hidden whatever the setting.
    for (int i = 0; i < 5; ++i)
        m_buttons[i]->setVisible(AppSettings.Contact_EnableEdit != 0);
    ShowSearchControls();

    const bool blind = AppSettings.BlindOperator != 0;
    m_statusLabel->setVisible(blind);
    m_statusText->setVisible(blind);
    m_statusLabel->setFont(m_largeFont);
    m_statusText->setFont(m_largeFont);
    m_statusText->setReadOnly(true);
    if (blind)
        ShowDlgItem(IDC_CLEAR_SEARCH, false);

    // Only the value 1 shows the panels; the other places that show or lay out details test for
    // the same value.
    const bool details = contactDetailsEnabled == 1;
    for (int id : {int(IDC_GROUP_NUMBERS), int(IDC_GROUP_INFO), int(IDC_CONTACT_NUMBERS), int(IDC_INFO)}) {
        ShowDlgItem(id, details);
        if (QWidget* w = GetDlgItem(id))
            w->setFont(m_smallFont);
    }
    if (blind)
        m_numbers->horizontalHeader()->hide();

    DrawSortHeader();
    // The build starts ten seconds after the tab opens. Until the copy is there, FillList finds no
    // database and leaves the list empty.
    if (inMemory())
        SetTimer(IDT_CONTACT_COPY, 10000);
    FillList(QString());
    UpdateEditButtons();
    Layout(width(), height());
    return TRUE;
}

void cContact::LoadTheme()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QString off = files.ImagePath(QStringLiteral("TabSmallOFF"));
    const QString number = files.ImagePath(QStringLiteral("BrowserNUMBER_OFF"));
    const QRect face = files.ImageRect(QStringLiteral("TabSmallOFF"));

    int r = 0, g = 0, b = 0;
    contactsHost().GetContactColor(r, g, b);
    m_contactColor = QColor(r, g, b);
    contactsHost().GetContactTextColor(r, g, b);
    m_contactTextColor = QColor(r, g, b);

    QString fontFace = QStringLiteral("Arial");
    int size = 80;
    // r, g and b are reused here and afterwards serve as the caption colour, so the contact text
    // colour had to be stored in m_contactTextColor before this call.
    consoleHost().GetTabFont(fontFace, size, r, g, b);
    size -= 40;

    const TranslatedTextsRecord& t = TranslatedTexts;
    const QString captions[5] = {t.t_add, t.t_edit, t.t_delete, t.t_contact_import, t.t_contact_export};
    for (int i = 0; i < 6; ++i) {
        auto* button = new CGdipButton(this, kButtonIds[i]);
        m_buttons[i] = button;
        // The search button has its own picture and no caption. It is hidden, but its command is
        // still registered below.
        if (i == 5) {
            if (!button->LoadMainImage(number))
                AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: BrowserNUMBER_OFF"));
            button->hide();
            continue;
        }
        // A missing picture is only logged; the button is still given its caption and command.
        if (!button->LoadMainImage(off))
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: TabSmallOFF"));
        int x = 0, y = 0;
        CThemeFiles::CenterText(button, size, fontFace, captions[i], x, y, face);
        button->SetCaption(true, captions[i], x, y, fontFace, size, r, g, b);
        button->SetBackColor(m_contactColor.red(), m_contactColor.green(), m_contactColor.blue());
        button->resize(face.size());
    }
    QPalette p = palette();
    p.setColor(QPalette::Window, m_contactColor);
    p.setColor(QPalette::WindowText, m_contactTextColor);
    setPalette(p);

    OnCommandId(IDC_ADD, [this] { OnBnClickedAdd(); });
    OnCommandId(IDC_EDIT, [this] { OnBnClickedEdit(); });
    OnCommandId(IDC_DELETE, [this] { OnBnClickedDelete(); });
    OnCommandId(IDC_IMPORT, [this] { OnBnClickedImport(); });
    OnCommandId(IDC_EXPORT, [this] { OnBnClickedExport(); });
    OnCommandId(IDC_SEARCH, [this] { FillList(QString()); });
    OnCommandId(IDC_CLEAR_SEARCH, [this] { ResetSearch(); });
}

void cContact::CreateFonts()
{
    QString face = QStringLiteral("Arial");
    int size = 80;
    contactsHost().GetContactFont(face, size);
    // Must run before the fonts are made, because it also removes the weight ending from face, and
    // no font family is found under the name with it.
    const int weight = takeWeight(face);
    // The theme size is scaled in whole numbers: 80 gives 12 pixels here and 17 for the large
    // font.
    m_smallFont = makeFont(face, weight, size * 16 / 100);
    m_largeFont = makeFont(face, weight, size * 22 / 100);
}

void cContact::CreateControls()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QIcon dial = loadListPicture(files.FilePath(QStringLiteral("images/Contact_Dial.bmp")));
    const QIcon dialLdap = loadListPicture(files.FilePath(QStringLiteral("images/Contact_Dial_LDAP.bmp")));

    const auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        ::SetDlgCtrlID(e, id);
        // Fires on every change of the text, by typing as well as by code. ResetSearch therefore
        // switches filling off while it clears the fields.
        connect(e, &QLineEdit::textChanged, this, [this] { FillList(QString()); });
        return e;
    };
    const auto label = [this](int id) {
        auto* l = new QLabel(this);
        ::SetDlgCtrlID(l, id);
        return l;
    };
    m_searchName = edit(IDC_SEARCH_NAME);
    m_searchCompany = edit(IDC_SEARCH_COMPANY);
    m_searchDepartment = edit(IDC_SEARCH_DEPARTMENT);
    m_searchJobTitle = edit(IDC_SEARCH_JOBTITLE);
    for (int id : {int(IDC_LABEL_NAME), int(IDC_LABEL_COMPANY), int(IDC_LABEL_DEPARTMENT), int(IDC_LABEL_JOBTITLE),
                   int(IDC_UNUSED_LABEL)})
        label(id);
    auto* check = new QCheckBox(this);
    ::SetDlgCtrlID(check, IDC_UNUSED_CHECK);
    check->hide();
    auto* clear = new QPushButton(this);
    ::SetDlgCtrlID(clear, IDC_CLEAR_SEARCH);
    RouteClicks(clear, IDC_CLEAR_SEARCH);

    m_model = new ContactListModel(this);
    m_model->SetImages(dial, dialLdap);
    m_list = new QTableView(this);
    ::SetDlgCtrlID(m_list, IDC_CONTACT_LIST);
    m_list->setModel(m_model);
    m_list->setFont(m_largeFont);
    PictureList::SetUp(m_list, kPictureSize);
    m_list->installEventFilter(this);
    connect(m_list, &QTableView::clicked, this, &cContact::OnClickContactList);
    connect(m_list, &QTableView::doubleClicked, this, &cContact::OnDblClickContactList);
    connect(m_list, &QTableView::customContextMenuRequested, this, &cContact::OnMRClickContactList);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &cContact::OnColumnClick);
    // A view has a new selection model after setModel, so this connection must come after it and
    // would be lost if another model were set later.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });

    auto* numbersBox = new QGroupBox(this);
    ::SetDlgCtrlID(numbersBox, IDC_GROUP_NUMBERS);
    auto* infoBox = new QGroupBox(this);
    ::SetDlgCtrlID(infoBox, IDC_GROUP_INFO);
    m_numbers = new QTableWidget(0, 3, this);
    m_numbers->setWordWrap(false);
    ::SetDlgCtrlID(m_numbers, IDC_CONTACT_NUMBERS);
    m_numbers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_numbers->setSelectionMode(QAbstractItemView::SingleSelection);
    m_numbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_numbers->setIconSize(QSize(kPictureSize, kPictureSize));
    m_numbers->verticalHeader()->hide();
    m_numbers->verticalHeader()->setDefaultSectionSize(kPictureSize + 4);
    const TranslatedTextsRecord& t = TranslatedTexts;
    m_numbers->setHorizontalHeaderLabels({t.t_contact_dial, t.t_contact_firstName, t.t_contact_number});
    // Kept on the table itself so that ShowDetails can fetch the picture for its rows without
    // loading the file again.
    m_numbers->setProperty("dialIcon", dial);
    connect(m_numbers, &QTableWidget::cellClicked, this, &cContact::OnClickNumbers);
    connect(m_numbers, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnDblClickNumbers(row); });
    connect(m_numbers, &QTableWidget::itemSelectionChanged, this, [this] {
        if (contactListFilling)
            return;
        // Only a row with a number replaces dialNumber; losing the selection leaves the last
        // number in place.
        const int row = m_numbers->currentRow();
        if (QTableWidgetItem* item = row >= 0 ? m_numbers->item(row, 2) : nullptr; item && !item->text().isEmpty())
            dialNumber = item->text();
    });

    m_info = new QPlainTextEdit(this);
    ::SetDlgCtrlID(m_info, IDC_INFO);
    m_info->setReadOnly(true);

    m_statusLabel = new QLabel(QStringLiteral("stato:"), this);
    ::SetDlgCtrlID(m_statusLabel, IDC_STATUS_LABEL);
    m_statusText = new QLineEdit(this);
    ::SetDlgCtrlID(m_statusText, IDC_STATUS_TEXT);
    m_statusLabel->setBuddy(m_statusText);

    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_contactTextColor);
    // Reaches the labels that exist at this moment, so it has to stay behind the creation of all
    // of them.
    for (QLabel* l : findChildren<QLabel*>())
        l->setPalette(p);
}

void cContact::SetUpColumns()
{
    const TranslatedTextsRecord& t = TranslatedTexts;
    // These headers and the cells of a row must agree: picture, surname, first name, optional
    // company, optional department, number. That makes 4, 5 or 6 columns, and contactColumnCount
    // carries the result to the sorting and width code.
    QStringList headers{t.t_contact_dial, t.t_contact_lastName, t.t_contact_firstName};
    if (showsCompany())
        headers << t.t_contact_company;
    if (showsDepartment())
        headers << t.t_contact_department;
    headers << t.t_contact_number;
    m_model->SetHeaders(headers);
    contactColumnCount = int(headers.size());
}

void cContact::ShowSearchControls()
{
    const TranslatedTextsRecord& t = TranslatedTexts;
    const bool advanced = AppSettings.Contact_AdvancedSearch != 0;
    // With one search field the label is the general search caption; with several it names the
    // field.
    SetDlgItemText(IDC_LABEL_NAME, advanced ? t.t_contact_name : t.t_contact_search);
    SetDlgItemText(IDC_LABEL_COMPANY, t.t_contact_company);
    SetDlgItemText(IDC_LABEL_DEPARTMENT, t.t_contact_department);
    SetDlgItemText(IDC_LABEL_JOBTITLE, t.t_contact_jobtitle);
    if (auto* box = qobject_cast<QGroupBox*>(GetDlgItem(IDC_GROUP_NUMBERS)))
        box->setTitle(t.t_contact_additionalnumber);
    if (auto* box = qobject_cast<QGroupBox*>(GetDlgItem(IDC_GROUP_INFO)))
        box->setTitle(t.t_contact_additionalinfo);
    SetDlgItemText(IDC_CLEAR_SEARCH, t.t_contact_filterclear);

    // Company and department can be searched only when the advanced search is on and the list
    // shows that column. The last three entries are controls that stay hidden in every
    // configuration.
    const std::pair<int, bool> shown[] = {
        {IDC_LABEL_NAME, true},
        {IDC_SEARCH_NAME, true},
        {IDC_LABEL_JOBTITLE, advanced},
        {IDC_SEARCH_JOBTITLE, advanced},
        {IDC_LABEL_DEPARTMENT, advanced && showsDepartment()},
        {IDC_SEARCH_DEPARTMENT, advanced && showsDepartment()},
        {IDC_LABEL_COMPANY, advanced && showsCompany()},
        {IDC_SEARCH_COMPANY, advanced && showsCompany()},
        {IDC_CLEAR_SEARCH, advanced},
        {IDC_UNUSED_LABEL, false},
        {IDC_UNUSED_CHECK, false},
        {IDC_SEARCH, false},
    };
    for (const auto& [id, show] : shown) {
        ShowDlgItem(id, show);
        if (QWidget* w = GetDlgItem(id); w && show)
            w->setFont(id == IDC_CLEAR_SEARCH ? m_smallFont : m_largeFont);
    }
}

// ---- Layout ----

void cContact::resizeEvent(QResizeEvent* e)
{
    CDialog::resizeEvent(e);
    // Resize events can arrive before OnInitDialog has created the controls; Layout needs the
    // list.
    if (m_list)
        Layout(e->size().width(), e->size().height());
}

void cContact::Layout(int width, int height)
{
    CThemeFiles files;
    files.CurrentFolder();
    const QRect buttonRect = files.ImageRect(QStringLiteral("TabSmallOFF"));
    // The lower limits here and for the buttons keep the layout usable when a theme picture is
    // missing or tiny.
    const int rowHeight = std::max(20, files.ImageRect(QStringLiteral("BrowserNUMBER_OFF")).height());
    const int w = std::max(1, buttonRect.width()), h = std::max(20, buttonRect.height());
    // One search row below the other, never over it.
    const int pitch = std::max(h, rowHeight + 2);
    const int f = width / 5;
    const bool blind = AppSettings.BlindOperator != 0;
    const bool advanced = AppSettings.Contact_AdvancedSearch != 0;
    // A control that does not exist is skipped, and widths or heights that turn negative in a
    // small window become zero.
    const auto place = [this](int id, int x, int y, int cx, int cy) {
        if (QWidget* c = GetDlgItem(id))
            c->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
    };
    // A label column is a fifth of the width, wider when a label's text needs
    // it (up to a third).
    int labelWidth = f;
    for (int id : {int(IDC_LABEL_NAME), int(IDC_LABEL_JOBTITLE), int(IDC_LABEL_COMPANY), int(IDC_LABEL_DEPARTMENT),
                   int(IDC_STATUS_LABEL)})
        if (auto* l = qobject_cast<QLabel*>(GetDlgItem(id)); l && !l->isHidden())
            labelWidth = std::max(labelWidth, QFontMetrics(l->font()).horizontalAdvance(l->text()) + 6);
    // At a width of 600 a label column starts at 120 and may grow to 200: a visible label that
    // needs 176 gets it, one that needs 260 is held at 200.
    labelWidth = std::min(labelWidth, std::max(f, width / 3));

    int y = 2;
    if (blind) {
        place(IDC_STATUS_LABEL, 2, 4, labelWidth, rowHeight);
        place(IDC_STATUS_TEXT, labelWidth + 12, 4, width - labelWidth - 22, rowHeight);
        y += pitch;
    }
    const int listX = blind ? 8 : 2;
    if (advanced) {
        // The clear button at the top right, as wide as its caption needs.
        QWidget* clear = GetDlgItem(IDC_CLEAR_SEARCH);
        const int clearWidth = std::max(f / 3, clear ? clear->sizeHint().width() : 0);
        // The button spans two search rows, which is why at least two rows are reserved below even
        // when the fields fit in one.
        place(IDC_CLEAR_SEARCH, width - clearWidth - 2, y, clearWidth, 2 * pitch - 2);
        // Label and edit pairs: name and job title, then company and
        // department; two to a row while the edits keep a useful width, else
        // one to a row.
        std::vector<std::pair<int, int>> pairs{{IDC_LABEL_NAME, IDC_SEARCH_NAME},
                                               {IDC_LABEL_JOBTITLE, IDC_SEARCH_JOBTITLE}};
        if (showsCompany())
            pairs.emplace_back(IDC_LABEL_COMPANY, IDC_SEARCH_COMPANY);
        if (showsDepartment())
            pairs.emplace_back(IDC_LABEL_DEPARTMENT, IDC_SEARCH_DEPARTMENT);
        const int right = width - clearWidth - 12;
        constexpr int kMinEdit = 80;
        // Example with a clear button of 100: at width 800 half the room is 343, less a label of
        // 160 and 22 of gaps leaves 161, so two pairs fit. At width 500 the same sum with a label
        // of 100 gives 71, below 80, and the pairs go one to a row.
        const int perRow = (right - 2) / 2 - labelWidth - 22 >= kMinEdit ? 2 : 1;
        const int pairWidth = (right - 2) / perRow;
        for (size_t i = 0; i < pairs.size(); ++i) {
            // The remainder picks the place in the row and the quotient the row: with two to a row
            // the third pair, i = 2, starts the second row at the left.
            const int x = 2 + int(i % size_t(perRow)) * pairWidth;
            const int rowY = y + int(i / size_t(perRow)) * pitch;
            place(pairs[i].first, x, rowY + 2, labelWidth, rowHeight);
            place(pairs[i].second, x + labelWidth + 10, rowY, pairWidth - labelWidth - 22, rowHeight);
        }
        // The division rounds up, so three pairs at two to a row take two rows.
        y += std::max(2, int((pairs.size() + size_t(perRow) - 1) / size_t(perRow))) * pitch;
    } else {
        place(IDC_LABEL_NAME, 2, y + 2, labelWidth, rowHeight);
        place(IDC_SEARCH_NAME, labelWidth + 12, y, width - labelWidth - 22, rowHeight);
        y += pitch;
    }

    const bool details = contactDetailsEnabled == 1;
    // With details, five button heights are kept free under the list, otherwise one. At height
    // 600, y 62 and h 30 the list is 386 high, the panels run from 450 to 568 and the buttons
    // start at 570.
    const int listHeight = details ? height - y - 5 * h - 2 : height - y - h - 2;
    place(IDC_CONTACT_LIST, listX, y, width - 2 - listX + 2, listHeight);
    FitListColumns();

    if (details) {
        const int panelY = y + listHeight + 2;
        // Without the edit buttons the panels also take the row those would have used.
        const int panelHeight = AppSettings.Contact_EnableEdit ? h * 4 - 2 : h * 5 - 2;
        // The extra numbers take the left half, or up to two thirds when
        // their labels and numbers need it.
        const int numbersWidth = NumbersTextWidth() + kIconColumnWidth + 2 + 2 * m_numbers->frameWidth() +
                                 m_numbers->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_numbers) + 14;
        // At width 900 the numbers panel is between 450 and 600 wide. The inner max keeps the
        // upper bound from falling below the lower one, which std::clamp does not allow.
        const int half = std::clamp(numbersWidth, width / 2, std::max(width / 2, width * 2 / 3));
        place(IDC_GROUP_NUMBERS, 2, panelY, half - 4, panelHeight);
        place(IDC_GROUP_INFO, half + 2, panelY, width - half - 4, panelHeight);
        place(IDC_CONTACT_NUMBERS, 4, panelY + 20, half - 14, panelHeight - 22);
        place(IDC_INFO, half + 4, panelY + 20, width - half - 14, panelHeight - 22);
        FitNumbersColumns();
    }
    if (AppSettings.Contact_EnableEdit) {
        // The order on the screen from left to right; it is independent of kButtonIds. At a width
        // of 800 and buttons of 100 the row starts at 150, so it is centred.
        const int order[5] = {IDC_DELETE, IDC_EDIT, IDC_ADD, IDC_IMPORT, IDC_EXPORT};
        int x = (width - 5 * w) / 2;
        for (int id : order) {
            place(id, x, height - h, w, h);
            x += w;
        }
    }
}

namespace {

// The room of a list's columns after the icon column: its width less the
// frame and a vertical scroll bar.
int columnRoom(const QAbstractItemView* list)
{
    // Room for the vertical scroll bar is taken off whether or not it is visible, so its
    // appearance does not push the last column out of view.
    return list->width() - 2 * list->frameWidth() -
           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) - kIconColumnWidth - 2;
}

} // namespace

void cContact::FitListColumns()
{
    // The columns share the room as the shares say, but none is narrower
    // than its header needs: those take what their header needs and the
    // others share what is left.
    static const QList<int> shares4{30, 30, 40}, shares5{20, 20, 30, 30}, shares6{15, 15, 20, 25, 25};
    // A set of shares leaves out the picture column, so it has one entry fewer than the list has
    // columns.
    const QList<int>& shares = contactColumnCount == 4 ? shares4 : contactColumnCount == 6 ? shares6 : shares5;
    const int room = std::max(0, columnRoom(m_list));
    QHeaderView* header = m_list->horizontalHeader();
    const int n = int(shares.size());
    std::vector<int> widths(size_t(n), 0);
    std::vector<bool> fixed(size_t(n), false);
    // Each pass fixes at most one column at its header's width and then starts again with the
    // rest, so the loop ends once no free column is too narrow. Room 300 with shares 30, 30, 40
    // gives the first 90; if its header needs 100, it is fixed and the others share 200 as 85 and
    // 114.
    for (bool changed = true; changed;) {
        changed = false;
        int fixedSum = 0, shareSum = 0;
        for (int i = 0; i < n; ++i)
            (fixed[size_t(i)] ? fixedSum : shareSum) += fixed[size_t(i)] ? widths[size_t(i)] : shares[i];
        // shareSum is zero once all columns are fixed; the test avoids the division by zero. The
        // columns may then be wider than the room together.
        for (int i = 0; i < n && shareSum > 0; ++i) {
            if (fixed[size_t(i)])
                continue;
            const int width = std::max(0, room - fixedSum) * shares[i] / shareSum;
            // The shares start at the first text column while section 0 is the picture, hence the
            // offset of one.
            const int need = header->sectionSizeHint(i + 1);
            if (width < need) {
                widths[size_t(i)] = need;
                fixed[size_t(i)] = true;
                changed = true;
                break;
            }
            widths[size_t(i)] = width;
        }
    }
    m_list->setColumnWidth(0, kIconColumnWidth);
    for (int i = 0; i < n && i + 1 < contactColumnCount; ++i)
        m_list->setColumnWidth(i + 1, widths[size_t(i)]);
}

std::pair<int, int> cContact::NumbersColumnsNeed() const
{
    // The distance an item view keeps around its text on both sides, plus four pixels, so that a
    // text of exactly the measured width is not shortened.
    const int margin = 2 * (m_numbers->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_numbers) + 1) + 4;
    const QFontMetrics fm(m_numbers->font());
    // The header texts set the minimum, which is also the result for an empty table.
    int need[2] = {m_numbers->horizontalHeader()->sectionSizeHint(1), m_numbers->horizontalHeader()->sectionSizeHint(2)};
    for (int row = 0; row < m_numbers->rowCount(); ++row)
        for (int c = 0; c < 2; ++c)
            if (QTableWidgetItem* item = m_numbers->item(row, c + 1))
                need[c] = std::max(need[c], fm.horizontalAdvance(item->text()) + margin);
    return {need[0], need[1]};
}

int cContact::NumbersTextWidth() const
{
    const auto [label, number] = NumbersColumnsNeed();
    return label + number;
}

void cContact::FitNumbersColumns()
{
    if (!m_numbers)
        return;
    // Label and number each get what their widest text needs, then share
    // what is left evenly.
    const auto [label, number] = NumbersColumnsNeed();
    const int need[2] = {label, number};
    // When the texts need more than the room, spare is zero and the columns keep their full need.
    // An odd spare leaves one pixel unused: 101 gives 50 to each column.
    const int spare = std::max(0, columnRoom(m_numbers) - need[0] - need[1]);
    m_numbers->setColumnWidth(0, kIconColumnWidth);
    m_numbers->setColumnWidth(1, need[0] + spare / 2);
    m_numbers->setColumnWidth(2, need[1] + spare / 2);
}

// ---- The list ----

void cContact::FillList(const QString& dialDigits)
{
    // The search fields are connected before the list exists, and ResetSearch switches filling off
    // while it clears them; both cases end here.
    if (!contactFillEnabled || !m_list)
        return;
    if (!inMemory() && AppSettings.Contact_dbType == DbTypeSqlServer) {
        FillFromSqlServer();
        return;
    }
    // Every search runs on the copy while it is on; without it the local
    // address book is searched here (the MySQL and LDAP directories are shown
    // only through the copy).
    if (!inMemory() && AppSettings.Contact_dbType != DbTypeLocal)
        return;

    m_list->setUpdatesEnabled(false);
    contactListFilling = 1;
    // The destructor resets the flag and the painting on every way out, including the early
    // returns below. Without it one failed open would leave the list frozen and deaf to
    // selections.
    struct Done {
        cContact* tab;
        ~Done()
        {
            contactListFilling = 0;
            tab->m_list->setUpdatesEnabled(true);
        }
    } done{this};
    // Emptied before the source is asked, so each early return below leaves an empty list and not
    // the rows of an earlier search.
    m_model->Clear();
    ClearDetails();

    ContactSearch search;
    search.dialDigits = dialDigits;
    search.name = m_searchName->text();
    search.company = m_searchCompany->text();
    search.department = m_searchDepartment->text();
    search.jobTitle = m_searchJobTitle->text();
    search.advanced = AppSettings.Contact_AdvancedSearch != 0;
    search.defaultEmpty = AppSettings.ContactListDefaultEmpty != 0;
    search.sortColumn = m_sortColumn;
    search.ascending = m_sortAscending;
    search.limit = std::clamp(AppSettings.MaxContacts, 0, kMaxContactsCap);
    const ContactStatement statement = BuildContactQuery(search);
    if (!statement.run)
        return;

    CSQLiteDB file;
    // db points either to the shared copy, which must stay open, or to the local file opened here.
    // The comparison with &file further down closes only the latter.
    CSQLiteDB* db = inMemory() ? ContactMemoryCopy() : nullptr;
    if (!inMemory()) {
        if (!file.open(addressBookPath))
            return;
        db = &file;
    }
    if (!db)
        return; // the copy is not built yet
    std::vector<ContactListRow> rows;
    if (db->prepare(statement.sql) && db->bind(statement.values)) {
        sqlite3_stmt* st = db->getStmt();
        const bool company = showsCompany(), department = showsDepartment();
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Without an ID a row cannot be edited or shown in detail, and without a number it
            // cannot be dialled, so such rows are logged and left out.
            if (sqlite3_column_type(st, 0) == SQLITE_NULL || sqlite3_column_type(st, 5) == SQLITE_NULL) {
                AppLog(QStringLiteral("FillList"), QStringLiteral("Some Null Field in Contact Database, tupla not valid"));
                continue;
            }
            ContactListRow row;
            row.id = columnText(st, 0, 16).toLongLong();
            // Rows with image 1 get the second picture, and UpdateEditButtons blocks editing and
            // deleting for them.
            row.image = sqlite3_column_int(st, 6) == 1 ? 1 : 0;
            row.cells.reserve(5);
            // The statement delivers the first name in column 1 and the surname in column 2; the
            // list shows the surname first.
            row.cells << columnText(st, 2, 254) << columnText(st, 1, 254);
            if (company)
                row.cells << columnText(st, 3, 254);
            if (department)
                row.cells << columnText(st, 4, 254);
            row.cells << columnText(st, 5, kContactNumberMax);
            rows.push_back(std::move(row));
        }
    }
    // The statement has to be released before the file is closed, since SQLite does not close a
    // connection with open statements.
    db->finalize();
    if (db == &file)
        file.close();
    m_model->Replace(std::move(rows));
}

void cContact::FillFromSqlServer()
{
    // A search typed while a fill runs is read once that fill has ended.
    if (m_sqlServerFillRunning) {
        m_sqlServerRefill = true;
        return;
    }
    // RunSqlServerFill dispatches window messages, so typing can call this function again from
    // inside it. Such calls only set m_sqlServerRefill: typing "R", "o", "s" during one fill leads
    // to a single further fill, which reads "Ros" from the field.
    m_sqlServerFillRunning = true;
    const QPointer<cContact> self(this);
    do {
        m_sqlServerRefill = false;
        RunSqlServerFill();
        // The tab can be destroyed while the fill waits; after that no member may be touched, not
        // even the loop's own condition.
        if (!self)
            return;
    } while (m_sqlServerRefill);
    m_sqlServerFillRunning = false;
}

void cContact::RunSqlServerFill()
{
    const QPointer<cContact> self(this);
    m_list->setUpdatesEnabled(false);
    contactListFilling = 1;
    m_model->Clear();
    ClearDetails();

    SqlServerContacts::ListRequest request;
    // The settings and the search text are copied here, on the window's thread, and the worker
    // receives the request by value.
    request.user = AppSettings.Contact_dbUsername;
    request.password = AppSettings.Contact_dbPassword;
    request.connectionString = AppSettings.contactConnectionString;
    request.name = m_searchName->text();
    request.sortColumn = m_sortColumn;
    request.ascending = m_sortAscending;
    request.limit = std::clamp(AppSettings.MaxContacts, 0, kMaxContactsCap);
    request.company = showsCompany();
    request.department = showsDepartment();

    // The statements run on a thread of their own with their own connection;
    // this thread keeps dispatching the window's messages until they end.
    QObject relay;
    QEventLoop loop;
    std::unique_ptr<MessageProgressBar> progress;
    // Read here because the worker must not touch widgets; a tab whose window is not visible shows
    // no progress window.
    const bool onScreen = window()->isVisible();
    SqlServerContacts::ListResult result;
    // The other captures are references to locals of this function. They stay valid because the
    // thread is joined before any of them ends.
    std::thread worker([&relay, &loop, &result, request, onScreen, &progress] {
        const auto post = [&relay](std::function<void()> f) {
            // relay belongs to this thread, so a queued call runs here, inside loop, and in the
            // order of posting. This is how the worker creates and moves the progress window
            // without touching it.
            QMetaObject::invokeMethod(&relay, std::move(f), Qt::QueuedConnection);
        };
        std::atomic<int> shown{0};
        SqlServerContacts::ListResult r = SqlServerContacts::ReadList(
            request,
            [&](long long count) {
                if (!onScreen || count < kProgressRows)
                    return;
                shown = 1;
                post([&progress, count] {
                    progress = std::make_unique<MessageProgressBar>(QStringLiteral("Reading Contacts"),
                                                                    TranslatedTexts.t_wait);
                    progress->Create();
                    progress->SendMessage(WM_PROGRESS_RANGE, 0, LPARAM(count));
                    progress->show();
                });
            },
            [&](int n) {
                // Only every hundredth row is reported, so that a long list does not flood the
                // window with messages. shown is set by the count step, which comes before the
                // first row.
                if (shown && n % 100 == 0)
                    post([&progress, n] {
                        if (progress)
                            progress->SendMessage(WM_PROGRESS_POS, WPARAM(n), 0);
                    });
            });
        // The result is handed over on this thread, right before the loop ends, so it is complete
        // when exec returns. The lambda is mutable so that the rows are moved rather than copied.
        post([&result, &loop, r = std::move(r)]() mutable {
            result = std::move(r);
            loop.quit();
        });
    });
    // The quit arrives as a queued call, so a worker that finished before this line still ends the
    // loop.
    loop.exec();
    // A std::thread destroyed without being joined ends the program. The wait is short, since the
    // worker has posted its last call.
    worker.join();
    // Messages the worker posted before its end have all been delivered: its
    // last one ended the loop.
    if (progress)
        progress->hide();
    progress.reset();
    for (qsizetype i = 0; i + 1 < result.log.size(); i += 2)
        AppLog(result.log[i], result.log[i + 1]);
    // The flag is global and must be reset even when the tab is gone; the members below may be
    // touched only while it exists.
    contactListFilling = 0;
    if (!self)
        return;
    m_model->Replace(std::move(result.rows));
    m_list->setUpdatesEnabled(true);
}

void cContact::ResetSearch()
{
    // Clearing four fields would otherwise start up to four fills; this way there is one, after
    // the fields are all empty.
    contactFillEnabled = 0;
    for (QLineEdit* e : {m_searchName, m_searchCompany, m_searchDepartment, m_searchJobTitle})
        if (e)
            e->clear();
    if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(IDC_UNUSED_CHECK)))
        check->setChecked(false);
    // Fills and a lost selection do not clear the number to dial, so the reset does it here.
    dialNumber.clear();
    contactFillEnabled = 1;
    FillList(QString());
    if (AppSettings.BlindOperator) {
        if (m_statusText)
            m_statusText->setFocus();
    } else if (m_searchName) {
        m_searchName->setFocus();
    }
}

LRESULT cContact::OnFocusSearch()
{
    if (m_searchName)
        m_searchName->setFocus();
    return 1;
}

// Several rows can carry the same ID: the first replaces the selection, the others are added to
// it, and the list ends scrolled to the last. Without a match the selection and the focus stay as
// they were.
void cContact::SelectContact(int contactId)
{
    if (!m_list)
        return;
    bool found = false;
    for (int row = 0; row < m_model->RowCount(); ++row) {
        if (m_model->Row(row)->id != contactId)
            continue;
        const QModelIndex index = m_model->index(row, 0);
        if (!found)
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
        else
            m_list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_list->scrollTo(index);
        found = true;
    }
    if (!found)
        return;
    m_list->setFocus();
    UpdateEditButtons();
}

void cContact::ShowStatusText(const QString& text)
{
    if (!m_statusText)
        return;
    m_statusText->setText(text);
    // Moving the focus to the label and back gives the field a fresh focus event even if it had
    // the focus already, so a screen reader has occasion to read the new text.
    m_statusLabel->setFocus();
    m_statusText->setFocus();
}

void cContact::ClearDetails()
{
    if (m_numbers)
        m_numbers->setRowCount(0);
    if (m_info)
        m_info->clear();
}

void cContact::OnSelectionChanged()
{
    // Emptying and refilling the model changes the selection too; those signals must not alter the
    // number to dial or read details.
    if (contactListFilling)
        return;
    const int row = SelectedRow();
    // With no row selected the number and the button states stay; eventFilter, which clears the
    // selection itself, therefore sets the buttons on its own.
    if (row < 0)
        return;
    dialNumber = NumberOfRow(row);
    if (contactDetailsEnabled == 1)
        ShowDetails(RowId(row));
    UpdateEditButtons();
}

void cContact::ShowDetails(qint64 id)
{
    CSQLiteDB file;
    CSQLiteDB* db = nullptr;
    if (inMemory()) {
        db = ContactMemoryCopy();
    } else if (AppSettings.Contact_dbType == DbTypeLocal && file.open(addressBookPath)) {
        db = &file;
    }
    // SQL Server and MySQL contacts show details only through the copy; without one the panels
    // keep what they show.
    if (!db)
        return;
    if (db->prepare(kDetailsSql) && db->bind({id}) && sqlite3_step(db->getStmt()) == SQLITE_ROW) {
        sqlite3_stmt* st = db->getStmt();
        const TranslatedTextsRecord& t = TranslatedTexts;
        // The call with all values replaces the marks in one pass, so a note that itself contains
        // "%1" is shown as it is and not filled with another value.
        m_info->setPlainText(QStringLiteral("%1: %2\n%3: %4\n%5: %6\n%7: %8")
                                 .arg(t.t_contact_company, columnText(st, 0, 254), t.t_contact_department,
                                      columnText(st, 1, 254), t.t_contact_jobtitle, columnText(st, 2, 254),
                                      t.t_contact_note, columnText(st, 3, 8191)));
        m_numbers->setUpdatesEnabled(false);
        m_numbers->setRowCount(0);
        const QIcon dial = m_numbers->property("dialIcon").value<QIcon>();
        for (int k = 0; k < 5; ++k) {
            // For k = 1 the label is in column 6 and the number in column 7. An entry without a
            // number gets no row, even if it has a label.
            const QString number = columnText(st, 5 + 2 * k, 254);
            if (number.isEmpty())
                continue;
            const int r = m_numbers->rowCount();
            m_numbers->insertRow(r);
            auto* icon = new QTableWidgetItem;
            icon->setIcon(dial);
            m_numbers->setItem(r, 0, icon);
            m_numbers->setItem(r, 1, new QTableWidgetItem(columnText(st, 4 + 2 * k, 254)));
            m_numbers->setItem(r, 2, new QTableWidgetItem(number));
        }
        // The split between the two panels depends on the width of the numbers just entered, so
        // the whole layout is computed again, with painting of the table still off.
        Layout(width(), height());
        m_numbers->setUpdatesEnabled(true);
    }
    db->finalize();
    if (db == &file)
        file.close();
}

bool cContact::UpdateEditButtons()
{
    const int row = SelectedRow();
    const ContactListRow* r = m_model ? m_model->Row(row) : nullptr;
    // Without a selection SelectedRow gives -1 and the model has no such row, so the buttons are
    // disabled. The context menu uses the result to decide which entries to offer.
    const bool enabled = r && r->image == 0;
    for (int id : {int(IDC_EDIT), int(IDC_DELETE)})
        if (CGdipButton* b = Button(id)) {
            b->SetState(enabled ? 0 : 2);
            b->update();
        }
    return enabled;
}

// ---- Dialling ----

void cContact::DialAction(const QString& number, bool transferSetting)
{
    const QString n = number.left(kContactNumberMax);
    if (n.isEmpty())
        return;
    // The line is stored globally before the decision. With an active inbound call and both
    // settings on, that call is transferred to the number; in all other cases the calls are put on
    // hold and a new one is started.
    transferSourceLine = sipEngine.findActiveLine();
    // The test for a negative line must stay first, because the last condition uses it as an index
    // into sipLines.
    if (transferSourceLine >= 0 && transferSetting && AppSettings.DirectInternalTransfer &&
        sipLines[transferSourceLine].inbound == 1) {
        sipTransfer(transferSourceLine, n);
        return;
    }
    engineHost().setTransferTarget(n);
    sipHoldAll();
    sipCall(selectedAccount, n, 3);
}

void cContact::OnClickContactList(const QModelIndex& index)
{
    // A click outside the rows clears the number, unlike a lost selection. Column 0 is the dial
    // picture: a click there dials at once, one on another column only chooses the number.
    dialNumber = index.isValid() ? NumberOfRow(index.row()) : QString();
    if (index.isValid() && index.column() == 0 && !dialNumber.isEmpty())
        DialAction(dialNumber, AppSettings.OnContactDialIconCallTransfer);
    UpdateEditButtons();
}

void cContact::OnDblClickContactList(const QModelIndex& index)
{
    // Dialling can take the focus from the list. The flag makes eventFilter skip clearing the
    // selection for the next loss of focus.
    contactDblClickFlag = true;
    if (index.isValid())
        DialAction(NumberOfRow(index.row()), AppSettings.OnContactDblClickCallTransfer);
}

void cContact::OnClickNumbers(int row, int column)
{
    QTableWidgetItem* item = m_numbers->item(row, 2);
    const QString number = item ? item->text() : QString();
    // DialAction itself ignores an empty number, so only the second branch has to test for one.
    if (column == 0)
        DialAction(number, AppSettings.OnContactDialIconCallTransfer);
    else if (!number.isEmpty())
        dialNumber = number;
}

void cContact::OnDblClickNumbers(int row)
{
    QTableWidgetItem* item = m_numbers->item(row, 2);
    DialAction(item ? item->text() : QString(), AppSettings.OnContactDblClickCallTransfer);
}

// ---- Sorting ----

void cContact::OnColumnClick(int column)
{
    // The picture column cannot be sorted.
    if (column <= 0)
        return;
    // Sort keys do not depend on which columns are shown: 1 surname, 2 first name, 3 company, 4
    // department, 5 number. With the department but no company shown, column 3 gives key 4 and
    // column 4 gives key 5.
    int key = 5;
    if (column == 1 || column == 2)
        key = column;
    else if (column == 3)
        key = showsCompany() ? 3 : showsDepartment() ? 4 : 5;
    else if (column == 4)
        key = showsCompany() && showsDepartment() ? 4 : 5;
    // A second click on the same column reverses the order; another column starts ascending.
    if (key == m_sortColumn) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = key;
        m_sortAscending = true;
    }
    DrawSortHeader();
    FitListColumns();
    FillList(QString());
}

void cContact::DrawSortHeader()
{
    // The way back from sort key to visible column: the department moves to column 3 when the
    // company is hidden, and the number is in the last column. In the other cases key and column
    // are equal.
    int column = m_sortColumn;
    if (m_sortColumn == 4 && !showsCompany())
        column = 3;
    if (m_sortColumn == 5)
        column = contactColumnCount - 1;
    QHeaderView* header = m_list->horizontalHeader();
    header->setSortIndicator(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    header->setFont(m_smallFont);
}

// ---- Add, edit, delete ----

bool cContact::ListIsFull(const QString& overloadText)
{
    // The cap counts the contacts of the list's source, not the rows a search
    // shows, so Add works while the list holds search results.
    qint64 count = 0;
    CSQLiteDB file;
    CSQLiteDB* db = inMemory() ? ContactMemoryCopy() : nullptr;
    if (!inMemory() && AppSettings.Contact_dbType == DbTypeSqlServer) {
        QString error;
        // If the count fails, it stays 0 and the reason is logged, so an unreachable server does
        // not count as a full list.
        if (const std::optional<long long> n = SqlServerContacts::Count(error))
            count = *n;
        else
            AppLog(QStringLiteral("Contact DB"), error);
    } else if (!inMemory() && (AppSettings.Contact_dbType == DbTypeLocal || AppSettings.Contact_dbType == DbTypeLdap) &&
               file.open(LocalAddressBookPath())) {
        db = &file;
    }
    if (db) {
        // With the LDAP source, contacts added by hand live in the local address book, so without
        // the copy that file is counted.
        if (db->prepare(QStringLiteral("SELECT COUNT(*) FROM Contact")) && sqlite3_step(db->getStmt()) == SQLITE_ROW)
            count = sqlite3_column_int64(db->getStmt(), 0);
        db->finalize();
        if (db == &file)
            file.close();
    }
    // With a cap of 500 the message appears from the 500th contact on. A cap of 0 means that the
    // list counts as full from the start.
    if (count < std::clamp(AppSettings.MaxContacts, 0, kMaxContactsCap))
        return false;
    ::MessageBox(GetSafeHwnd(), overloadText, programTitle(), MB_OK);
    return true;
}

void cContact::RunEditor(qint64 id, bool addMode, const QString& name, const QString& secondName,
                         const QString& company, const QString& number)
{
    cEditContact editor(nullptr, int(id), addMode, name, secondName, company, number);
    // Only an add refreshes the list here. The edit path does so in AfterEditorOrDelete, whether
    // or not the editor was confirmed, as it also has to restore the selection.
    if (editor.DoModal() == IDOK && addMode)
        FillList(QString());
}

void cContact::OnBnClickedAdd()
{
    if (!ListIsFull(QStringLiteral("Overload Contact list capacity")))
        RunEditor(-1, true, QString(), QString(), QString(), QString());
}

void cContact::NewContact(const QString& name, const QString& secondName, const QString& company,
                          const QString& number)
{
    // Callers outside the tab may come before its controls exist, hence the test for the list.
    if (!m_list || ListIsFull(QStringLiteral("Overload Contact List capacity")))
        return;
    RunEditor(-1, true, name, secondName, company, number);
}

void cContact::AfterEditorOrDelete(int row)
{
    FillList(QString());
    // Selects the same position, not the same contact: after a deletion this is the next contact,
    // and after deleting the last row nothing is selected. An edit that changes the sort order can
    // leave another contact selected.
    if (row >= 0 && row < RowCount()) {
        const QModelIndex index = m_model->index(row, 0);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_list->scrollTo(index);
    }
    m_list->setFocus();
    UpdateEditButtons();
}

void cContact::OnBnClickedEdit()
{
    // Return in the list reaches this function without the button, so the button's state is
    // checked here as well.
    if (Button(IDC_EDIT)->GetState() != 0)
        return;
    // Taken before the editor opens, because the refill afterwards loses the selection.
    const int row = SelectedRow();
    if (row < 0)
        return;
    RunEditor(RowId(row), false, QString(), QString(), QString(), QString());
    AfterEditorOrDelete(row);
}

void cContact::OnBnClickedDelete()
{
    if (Button(IDC_DELETE)->GetState() != 0)
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The ID is read before the question is shown: a refresh of the copy can refill the list while
    // the dialog is open, and the row number could then belong to another contact.
    const qint64 id = RowId(row);
    MessageAlert confirm(TranslatedTexts.t_message_contact_delete, TranslatedTexts.t_message_contact_delete_text);
    if (confirm.DoModal() == IDOK) {
        // The copy loses the contact only when its source did.
        bool sourceDone = false;
        if (AppSettings.Contact_dbType == DbTypeMySql) {
            MySqlContactSource directory;
            // Delete runs only after a successful connection, and Error() then tells which of the
            // two failed.
            sourceDone = directory.Connect() && directory.Delete(id);
            if (!sourceDone)
                AppLog(QStringLiteral("OnBnClickedDelete"), QStringLiteral("MySQL: ") + directory.Error());
        } else if (AppSettings.Contact_dbType == DbTypeSqlServer) {
            QString error;
            sourceDone = SqlServerContacts::Remove(id, error);
            if (!sourceDone)
                AppLog(QStringLiteral("OnBnClickedDelete"), error);
        } else if (AppSettings.Contact_dbType == DbTypeLocal || AppSettings.Contact_dbType == DbTypeLdap) {
            CSQLiteDB book;
            // Remove is tried only on an opened book; the result of both decides whether the copy
            // may change.
            sourceDone = book.open(LocalAddressBookPath()) && ContactRows::Remove(book, id);
            book.close();
        }
        if (!sourceDone) {
            AppLog(QStringLiteral("OnBnClickedDelete"),
                   QStringLiteral("Exec failed deleting contact in Contact Database"));
            ::MessageBox(GetSafeHwnd(), QStringLiteral("Exec failed deleting contact in Contact Database"),
                         programTitle(), MB_OK | MB_ICONERROR);
        } else if (inMemory() && ContactMemoryCopy()) {
            RemoveCopiedContact(id);
        }
    }
    // Runs after a refusal or a failure too, so the list is read again and gets the focus and its
    // selection back.
    AfterEditorOrDelete(row);
}

void cContact::OnBnClickedImport()
{
    BrowseFile dialog(RowCount());
    if (dialog.DoModal() != IDOK)
        return;
    FillList(QString());
    m_list->setFocus();
    UpdateEditButtons();
}

void cContact::OnBnClickedExport()
{
    const QString title = TranslatedTexts.t_export_file;
    QString path;
    // A chooser that was set replaces the file dialog; an empty path means in both cases that
    // nothing is to be saved.
    if (saveFileChooser())
        path = saveFileChooser()(this, title);
    else
        path = QFileDialog::getSaveFileName(this, title, QString(), QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    if (!ExportContacts(path)) {
        AppLog(QStringLiteral("OnBnClickedExport"), QStringLiteral("File Not Open"));
        ::MessageBox(GetSafeHwnd(), QStringLiteral("Sorry, Unable to save file"), QStringLiteral("Export Contact List"),
                     MB_OK);
        return;
    }
    ::MessageBox(GetSafeHwnd(), TranslatedTexts.t_export_saved + QStringLiteral(": ") + QFileInfo(path).absoluteFilePath(),
                 title, MB_OK);
}

// The result tells whether the file was written. Problems with the source are logged here and do
// not change it.
bool cContact::ExportContacts(const QString& path)
{
    std::vector<ContactInfo> rows;
    if (AppSettings.Contact_dbType == DbTypeMySql) {
        // The directory itself, whether or not the copy is on.
        MySqlContactSource directory;
        QList<MySqlContact> contacts;
        const int limit = std::clamp(AppSettings.MaxContacts, 0, kMaxContactsCap);
        if (!directory.Connect() || !directory.ReadContacts(contacts, limit))
            AppLog(QStringLiteral("OnBnClickedExport"), QStringLiteral("MySQL: ") + directory.Error());
        for (const MySqlContact& m : contacts)
            if (!m.contact.phoneNumber.isEmpty())
                rows.push_back(m.contact);
        return ContactCsvFile::Write(path, rows);
    }
    CSQLiteDB file;
    CSQLiteDB* db = inMemory() ? ContactMemoryCopy() : nullptr;
    if (AppSettings.Contact_dbType == DbTypeSqlServer) {
        // The directory itself, whether or not the copy is on.
        QString error;
        if (!SqlServerContacts::ReadAll(rows, error))
            AppLog(QStringLiteral("OnBnClickedExport"), error);
        return ContactCsvFile::Write(path, rows);
    }
    // MySQL and SQL Server have returned by now. What remains is the copy, if it is on, or the
    // local address book, which also serves the LDAP source.
    if (!inMemory() && file.open(LocalAddressBookPath())) {
        db = &file;
    }
    if (db) {
        rows = ContactCsvFile::ReadContacts(*db);
        if (db == &file)
            file.close();
    }
    return ContactCsvFile::Write(path, rows);
}

// ---- Menu ----

void cContact::OnMRClickContactList(const QPoint& pos)
{
    if (!AppSettings.Contact_EnableEdit)
        return;
    // Brings the buttons up to date and tells in one call whether the selected row may be edited;
    // otherwise the menu offers only Add.
    const bool editable = UpdateEditButtons();
    CThemeFiles files;
    files.CurrentFolder();
    const auto picture = [&files](const QString& name) {
        if (WinVersionInfo().IsWindowsXP())
            return QIcon();
        const QIcon icon(files.FilePath(QStringLiteral("images/") + name));
        // QIcon accepts a missing file without complaint; the empty list of sizes is what reveals
        // it.
        if (icon.availableSizes().isEmpty())
            AppLog(QStringLiteral("OnMRClickContactlist"), QStringLiteral("File Not Found: ") + name);
        return icon;
    };
    QMenu menu(this);
    // The menu lives on the stack, so m_menu is valid only while exec runs and is reset right
    // after it.
    m_menu = &menu;
    menu.addAction(picture(QStringLiteral("Add.png")), TranslatedTexts.t_add, this, [this] { OnBnClickedAdd(); });
    if (editable) {
        menu.addAction(picture(QStringLiteral("Edit.png")), TranslatedTexts.t_edit, this, [this] { OnBnClickedEdit(); });
        menu.addAction(picture(QStringLiteral("Delete.png")), TranslatedTexts.t_delete, this,
                       [this] { OnBnClickedDelete(); });
    }
    menu.exec(m_list->viewport()->mapToGlobal(pos));
    m_menu = nullptr;
}

// ---- Keys, focus and timers ----

BOOL cContact::PreTranslateMessage(QKeyEvent* key) { return consoleHost().PreTranslateMessage(key); }

// Return would close an ordinary dialog; here it opens the editor for the selected contact and
// does nothing without one.
void cContact::OnOK()
{
    if (SelectedRow() >= 0)
        OnBnClickedEdit();
}

// Escape leaves the tab where it is and hands the keyboard to the main window.
void cContact::OnCancel() { consoleHost().FocusMainWindow(); }

bool cContact::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_list && e->type() == QEvent::FocusOut) {
        // Used up by the first loss of focus after a double click; the next one clears the
        // selection again.
        if (contactDblClickFlag) {
            contactDblClickFlag = false;
        } else {
            // A click on Edit or Delete takes the focus first: the button acts
            // on the row still selected.
            QWidget* to = QApplication::focusWidget();
            const bool toButton = to && (to == Button(IDC_EDIT) || to == Button(IDC_DELETE));
            // The selection is dropped only while details are off; with details on, the panels go
            // on belonging to a selected row. OnSelectionChanged does nothing for an empty
            // selection, so the buttons are disabled here.
            if (!toButton && contactDetailsEnabled == 0) {
                m_list->selectionModel()->clearSelection();
                for (int id : {int(IDC_EDIT), int(IDC_DELETE)}) {
                    Button(id)->SetState(2);
                    Button(id)->update();
                }
            }
        }
    }
    // The event is only observed; the list still receives it.
    return CDialog::eventFilter(watched, e);
}

void cContact::OnTimer(UINT_PTR id)
{
    switch (id) {
    case IDT_CONTACT_COPY:
        // Each timer is stopped when it fires, so it acts once. The refresh timer is set again
        // only after its run has ended, which keeps slow reads from overlapping.
        KillTimer(id);
        StartCopyBuild();
        WaitForCopy();
        break;
    case IDT_CONTACT_SYNC:
        KillTimer(id);
        StartCopySync();
        WaitForCopy();
        break;
    default:
        CDialog::OnTimer(id);
    }
}

void cContact::StartCopyBuild()
{
    // The copy is built once per run.
    if (ContactMemoryCopy() || (m_copyWorker && m_copyWorker->Busy()))
        return;
    if (!m_copyWorker)
        m_copyWorker = std::make_unique<ContactCopyWorker>();
    // While this is 0, selecting a row reads no details, and the list drops its selection when it
    // loses the focus.
    contactDetailsEnabled = 0;
    // Settings are gathered here, on the window's thread, so that the job on the worker does not
    // have to read them.
    const ContactCopySettings settings = ContactCopySettings::FromAppSettings();
    m_copyWorker->Start([this, settings]() -> ContactCopyWorker::Finish {
        // The slow reading happens in this outer function; the one it returns touches the window
        // and the copy and so belongs to the window's thread. The shared pointer carries the build
        // between them without copying it.
        auto build = std::make_shared<ContactCopyBuild>(ReadContactCopy(settings));
        return [this, build] {
            if (m_copyWait)
                m_copyWait->quit();
            const QPointer<cContact> self(this);
            InstallContactCopy(*build);
            if (!self)
                return; // closed while a message of the build was shown
            // A period of zero means that the copy is built once and not refreshed.
            if (build->period > 0)
                SetTimer(IDT_CONTACT_SYNC, UINT(build->period));
            FillList(QString());
        };
    });
}

void cContact::StartCopySync()
{
    // The setting is in seconds, the timer in milliseconds: 30 becomes 30000.
    const int period = AppSettings.UpdateIntervalContactDBinMemory * 1000;
    // A refresh needs a built copy and an idle worker. Otherwise this round is skipped and tried
    // again after one period, so the chain of timers does not break.
    if (!m_copyWorker || m_copyWorker->Busy() || !ContactMemoryCopy()) {
        if (period > 0)
            SetTimer(IDT_CONTACT_SYNC, UINT(period));
        return;
    }
    long long size = 0;
    // The worker compares the source with this snapshot, so the live copy is not touched by two
    // threads while the list goes on searching it.
    ContactCopyImage snapshot = SnapshotContactCopy(size);
    const ContactChangeMark mark{contactLastUpdate, contactLastUpdateText};
    const ContactCopySettings settings = ContactCopySettings::FromAppSettings();
    m_copyWorker->Start([this, settings, snapshot, size, mark, period]() -> ContactCopyWorker::Finish {
        auto changes =
            std::make_shared<ContactCopyChanges>(ReadContactCopyChanges(settings, snapshot, size, mark));
        return [this, changes, period] {
            if (m_copyWait)
                m_copyWait->quit();
            // The list is refilled only when something changed, as a refill costs the user the
            // selection.
            if (ApplyContactCopyChanges(*changes))
                FillList(QString());
            // Set after the changes are applied, so the period counts from the end of one refresh
            // to the start of the next.
            if (period > 0)
                SetTimer(IDT_CONTACT_SYNC, UINT(period));
        };
    });
}

void cContact::WaitForCopy()
{
    // Returns at once when nothing was started, and allows one wait at a time, because m_copyWait
    // can hold only one loop.
    if (!m_copyWorker || !m_copyWorker->Busy() || m_copyWait)
        return;
    const QPointer<cContact> self(this);
    QEventLoop loop;
    // Points to a local variable, so it must be reset before this function returns, and only if
    // the tab that holds it still exists.
    m_copyWait = &loop;
    {
        // A closing window ends the wait like any loop above it; the result
        // still reaches the copy if it comes before the tab is gone.
        ModalLoopScope scope(this, [&loop] { loop.quit(); }, {});
        loop.exec();
    }
    if (self)
        m_copyWait = nullptr;
}

QString cContact::NumberOfRow(int row) const
{
    // The number is the last cell whichever optional columns are shown, so no column index is
    // needed here.
    const ContactListRow* r = m_model ? m_model->Row(row) : nullptr;
    return r && !r->cells.isEmpty() ? r->cells.back().left(kContactNumberMax) : QString();
}

int cContact::RowCount() const { return m_model ? m_model->RowCount() : 0; }

qint64 cContact::RowId(int row) const
{
    const ContactListRow* r = m_model ? m_model->Row(row) : nullptr;
    // -1 stands for no row. It is also the ID the editor gets for a new contact, so callers check
    // the row before they use the result.
    return r ? r->id : -1;
}

int cContact::SelectedRow() const
{
    if (!m_list)
        return -1;
    // Only fully selected rows count. If SelectContact has marked several, the first one in this
    // list is used.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

CGdipButton* cContact::Button(int id) const
{
    // The position in kButtonIds is also the position in m_buttons, which LoadTheme fills. An ID
    // that belongs to none of them gives null.
    for (int i = 0; i < 6; ++i)
        if (kButtonIds[i] == id)
            return m_buttons[i];
    return nullptr;
}
