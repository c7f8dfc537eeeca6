/*
 * Builds the account form from one row table, checks it and writes it to editedAccounts.
 * OnInitDialog makes a label and a control for each kRows entry, lays them out, and fills them
 * from the selected record or with suggestions for a new account. OnOK runs ValidateFields, which
 * gathers the texts for CheckFields; only a passing form reaches StoreFields, which can therefore
 * rely on ports that are in range. Controls are found by id, so the ids must be set before
 * LayoutControls, Box or List is used.
 */
#include "configdlg/CeditAccount.h"

#include "configdlg/ConfigAlert.h"
#include "configdlg/LocalAddresses.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/ControlsContext.h"
#include "controls/ThemedBoxParts.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/EditedAccounts.h"
#include "foundation/TranslatedTexts.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

struct FormRow {
    int labelId;
    QString TranslatedTextsRecord::*term;
    int controlId;
    enum Kind { Text, Password, Number, List } kind;
};

// The order here is the order on screen and, as Qt follows creation order, the order in which Tab
// moves. OnInitDialog creates and LayoutControls places from this table, so a new field needs a
// row here plus its lines in the filling code and in StoreFields.
const FormRow kRows[] = {
    {1204, &TranslatedTextsRecord::t_account_name, CeditAccount::IDC_NAME, FormRow::Text},
    {1205, &TranslatedTextsRecord::t_account_ext, CeditAccount::IDC_EXT, FormRow::Text},
    {2096, &TranslatedTextsRecord::t_account_login, CeditAccount::IDC_LOGIN, FormRow::Text},
    {2097, &TranslatedTextsRecord::t_account_register_name, CeditAccount::IDC_REGISTER_NAME, FormRow::Text},
    {2025, &TranslatedTextsRecord::t_account_password, CeditAccount::IDC_PASSWORD, FormRow::Password},
    {2026, &TranslatedTextsRecord::t_account_server, CeditAccount::IDC_SERVER, FormRow::Text},
    {2028, &TranslatedTextsRecord::t_account_server_sip_port, CeditAccount::IDC_SERVER_PORT, FormRow::Number},
    {2033, &TranslatedTextsRecord::t_account_domain, CeditAccount::IDC_DOMAIN, FormRow::Text},
    {2027, &TranslatedTextsRecord::t_account_proxy, CeditAccount::IDC_PROXY, FormRow::Text},
    {2030, &TranslatedTextsRecord::t_account_proxy_sip_port, CeditAccount::IDC_PROXY_PORT, FormRow::Number},
    {1804, &TranslatedTextsRecord::t_account_distinctive_ring, CeditAccount::IDC_RING, FormRow::List},
    {2201, &TranslatedTextsRecord::t_account_ip_binding, CeditAccount::IDC_IP, FormRow::List},
    {2029, &TranslatedTextsRecord::t_account_local_sip_port, CeditAccount::IDC_LOCAL_PORT, FormRow::Number},
    {1803, &TranslatedTextsRecord::t_account_monitor_method, CeditAccount::IDC_MONITOR_METHOD, FormRow::List},
    {2031, &TranslatedTextsRecord::t_account_monitor_sip_port, CeditAccount::IDC_MONITOR_PORT, FormRow::Number},
};
constexpr int kMonitorOnlyLabel = 2032;

// A port box: empty reads 0; anything that is not 0..65535 reads -1.
int PortValue(const QString& text)
{
    // Zero and -1 are kept apart because the callers treat them differently: a required port
    // refuses both, an optional one refuses only -1. " 5060 " gives 5060, an empty box 0, and
    // 70000 gives -1.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    return ok && v >= 0 && v <= 65535 ? static_cast<int>(v) : -1;
}

const int kMaxText = 253;

} // namespace

CeditAccount::CeditAccount(QWidget* parent, int position, int isNew, int rowCount)
    : CDialog(IDD, parent), m_position(position), m_isNew(isNew), m_rowCount(rowCount)
{
    setWindowTitle(QStringLiteral("Edit Account"));
}

// The cast gives null when the id belongs to another kind of control, so this is only for the text
// rows of kRows, and List only for the list rows.
QLineEdit* CeditAccount::Box(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }
QComboBox* CeditAccount::List(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(id)); }
// State 0 shows the main image, ActiveON, so 0 means on. Before OnInitDialog has made the button
// this answers false.
bool CeditAccount::MonitorOnlyOn() const { return m_monitorOnly && m_monitorOnly->GetState() == 0; }

void CeditAccount::SetMonitorOnly(bool on)
{
    m_monitorOnly->SetState(on ? 0 : 1);
    m_monitorOnly->update();
}

BOOL CeditAccount::OnInitDialog()
{
    CDialog::OnInitDialog();
    const QColor background = ThemedBoxParts::ApplySkinColours(this);
    m_font = QFont(QStringLiteral("Verdana"), 8);

    // Theme.
    CThemeFiles files;
    files.CurrentFolder();
    m_ok = new CGdipButton(this, IDOK);
    m_cancel = new CGdipButton(this, IDCANCEL);
    m_monitorOnly = new CGdipButton(this, IDC_MONITOR_ONLY);
    m_ok->LoadMainImage(files.ImagePath(QStringLiteral("TabSmallOFF")));
    m_cancel->LoadMainImage(files.ImagePath(QStringLiteral("TabSmallOFF")));
    if (!m_monitorOnly->LoadMainImage(files.ImagePath(QStringLiteral("ActiveON"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ActiveON"));
    if (!m_monitorOnly->LoadAlternateImage(files.ImagePath(QStringLiteral("ActiveOFF"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ActiveOFF"));
    for (CGdipButton* b : {m_ok, m_cancel, m_monitorOnly})
        b->SetBackColor(background.red(), background.green(), background.blue());
    OnCommandId(IDC_MONITOR_ONLY, [this] { SetMonitorOnly(!MonitorOnlyOn()); });

    // The form.
    for (const FormRow& row : kRows) {
        auto* label = new QLabel(TranslatedTexts.*row.term, this);
        ::SetDlgCtrlID(label, row.labelId);
        label->setFont(m_font);
        QWidget* control = nullptr;
        if (row.kind == FormRow::List) {
            control = new QComboBox(this);
        } else {
            auto* edit = new QLineEdit(this);
            // Five digits still allow 99999, which PortValue turns into -1. The validator accepts
            // an empty box, needed because the proxy port may be left out.
            edit->setMaxLength(row.kind == FormRow::Number ? 5 : kMaxText);
            if (row.kind == FormRow::Password)
                edit->setEchoMode(QLineEdit::Password);
            if (row.kind == FormRow::Number)
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            control = edit;
        }
        ::SetDlgCtrlID(control, row.controlId);
        control->setFont(m_font);
    }
    auto* monitorLabel = new QLabel(TranslatedTexts.t_account_monitor_only, this);
    ::SetDlgCtrlID(monitorLabel, kMonitorOnlyLabel);
    monitorLabel->setFont(m_font);
    LayoutControls();

    const SkinTabFont font = ControlsContext::Skin().tabFont;
    const QRect small = files.ImageRect(QStringLiteral("TabSmallOFF"));
    int x = 0, y = 0;
    CThemeFiles::CenterText(this, font.size - 40, font.face, TranslatedTexts.t_ok, x, y, small);
    m_ok->SetCaption(true, TranslatedTexts.t_ok, x, y, font.face, font.size - 40, font.red, font.green, font.blue);
    CThemeFiles::CenterText(this, font.size - 40, font.face, TranslatedTexts.t_cancel, x, y, small);
    m_cancel->SetCaption(true, TranslatedTexts.t_cancel, x, y, font.face, font.size - 40, font.red, font.green,
                         font.blue);

    // With no row selected or a position out of range the record is null, and the form is filled
    // as for a new account.
    const bool haveRecord = m_position >= 0 && m_position < editedAccounts.count;
    const SIPAccount* record = haveRecord ? &editedAccounts.records[m_position] : nullptr;

    // Local addresses: "any" first; the record's address is chosen when offered.
    QComboBox* ip = List(IDC_IP);
    ip->addItem(TranslatedTexts.t_account_ip_binding_any);
    listLocalAddresses();
    for (int i = 0; i < localAddressCount; ++i)
        ip->addItem(localAddresses[i]);
    ip->setCurrentIndex(0);
    // This also runs for a new account, so with a row selected its address is preselected. An
    // address that is not in the list leaves "any" chosen.
    if (record)
        for (int i = 0; i < ip->count(); ++i)
            if (ip->itemText(i) == record->BindIP)
                ip->setCurrentIndex(i);

    QComboBox* method = List(IDC_MONITOR_METHOD);
    // Accept stores the index in this list, so the order is part of the saved data and entries
    // must not be moved.
    method->addItems({TranslatedTexts.t_disabled, QStringLiteral("SIP/Subscribe Dialog-info"),
                      QStringLiteral("SIP/Subscribe Xpidf"), QStringLiteral("SIP/Subscribe Pidf"),
                      QStringLiteral("SIP/Subscribe Cpim-Pidf"), QStringLiteral("CSTA"),
                      QStringLiteral("CSTA Authenticated")});

    if (m_isNew || !record) {
        Box(IDC_SERVER_PORT)->setText(QStringLiteral("5060"));
        // Each account takes two ports, so with three rows the suggestion is 5066 and 5067, and
        // with none 5060 and 5061. It is not compared with the ports in use; CheckFields does that
        // on OK.
        Box(IDC_LOCAL_PORT)->setText(QString::number(5060 + 2 * m_rowCount));
        Box(IDC_MONITOR_PORT)->setText(QString::number(5060 + 2 * m_rowCount + 1));
        method->setCurrentIndex(0);
        setWindowTitle(TranslatedTexts.t_account_add);
        SetMonitorOnly(false);
    } else {
        Box(IDC_NAME)->setText(record->Name);
        Box(IDC_EXT)->setText(record->Ext);
        Box(IDC_LOGIN)->setText(record->Login);
        Box(IDC_REGISTER_NAME)->setText(record->RegisterName);
        Box(IDC_PASSWORD)->setText(record->Password);
        Box(IDC_SERVER)->setText(record->RegServer);
        Box(IDC_PROXY)->setText(record->Proxy);
        Box(IDC_DOMAIN)->setText(record->Domain);
        Box(IDC_SERVER_PORT)->setText(QString::number(record->ServerSipPort));
        Box(IDC_LOCAL_PORT)->setText(QString::number(record->LocalSipPort));
        Box(IDC_MONITOR_PORT)->setText(QString::number(record->MonitorSipPort));
        // A zero proxy port is shown as an empty box, which PortValue reads back as 0.
        if (record->ProxySipPort != 0)
            Box(IDC_PROXY_PORT)->setText(QString::number(record->ProxySipPort));
        method->setCurrentIndex(record->Accept >= 0 && record->Accept < method->count() ? record->Accept : 0);
        setWindowTitle(TranslatedTexts.t_account_edit);
        SetMonitorOnly(record->MonitorOnly == 1);
    }

    QComboBox* ring = List(IDC_RING);
    ring->addItem(QStringLiteral("Default"));
    ring->addItems(QDir(QStringLiteral("melody")).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Unsorted));
    ring->setCurrentIndex(0);
    // Starts at 1 because index 0 is the fixed Default entry. A stored file missing from the
    // melody folder leaves Default selected. The folder is relative to the working directory.
    if (!m_isNew && record)
        for (int i = 1; i < ring->count(); ++i)
            if (ring->itemText(i) == record->DistinctiveRing)
                ring->setCurrentIndex(i);
    return TRUE;
}

// Fifteen rows of 32 bring y from 7 to 487, where the switch goes. The width 351 is the field's
// left edge 179, its width 165 and a margin of 7; the height follows from the content. With the 75
// by 23 fallback OK sits at x 100 and Cancel at 176.
void CeditAccount::LayoutControls()
{
    int y = 7;
    for (const FormRow& row : kRows) {
        GetDlgItem(row.labelId)->setGeometry(7, y + 2, 165, 14);
        GetDlgItem(row.controlId)->setGeometry(179, y, 165, 18);
        y += 32;
    }
    m_monitorOnly->move(7, y);
    GetDlgItem(kMonitorOnlyLabel)->setGeometry(7 + m_monitorOnly->width() + 7, y, 200, 14);
    y += std::max(m_monitorOnly->height(), 18) + 14;
    CThemeFiles files;
    files.CurrentFolder();
    QRect small = files.ImageRect(QStringLiteral("TabSmallOFF"));
    if (small.isEmpty())
        small = QRect(0, 0, 75, 23);
    const int w = 351;
    const int h = y + small.height() + 7;
    setFixedSize(w, h);
    m_ok->setGeometry((w - 2 * small.width()) / 2, h - 7 - small.height(), small.width(), small.height());
    m_cancel->setGeometry(m_ok->x() + small.width() + 1, m_ok->y(), small.width(), small.height());
}

// Works on plain texts and editedAccounts only, so it needs no open form. Both own ports are
// compared with both ports of every other account: against an account on 5060 and 5061, the pair
// 5061 and 5062 is refused because 5061 is taken.
CeditAccount::Validation CeditAccount::CheckFields(const Fields& f, int ownPosition, bool digitsOnly)
{
    // Ports: the local and monitor ports are required, distinct and unused by
    // the other accounts; the server and proxy ports, when given, are real ports.
    const int local = PortValue(f.localPort);
    const int monitor = PortValue(f.monitorPort);
    if (local <= 0 || monitor <= 0 || local == monitor)
        return PortsRejected;
    // Empty or 0 passes here; StoreFields later turns a server port of 0 into 5060.
    if (PortValue(f.serverPort) < 0 || PortValue(f.proxyPort) < 0)
        return PortsRejected;
    for (int i = 0; i < editedAccounts.count; ++i) {
        if (i == ownPosition)
            continue;
        const SIPAccount& a = editedAccounts.records[i];
        if (local == a.LocalSipPort || local == a.MonitorSipPort || monitor == a.LocalSipPort ||
            monitor == a.MonitorSipPort)
            return PortsRejected;
    }
    if (f.name.isEmpty())
        return NameRejected;
    if (f.ext.isEmpty())
        return ExtensionRejected;
    if (digitsOnly) {
        // Compares with the characters 0 to 9, so digits of other scripts are refused. With the
        // all-zero test below, "100" passes, while "10a" and "00" do not.
        for (QChar c : f.ext)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return ExtensionRejected;
        bool nonZero = false;
        for (QChar c : f.ext)
            nonZero = nonZero || c != QLatin1Char('0');
        if (!nonZero)
            return ExtensionRejected;
    }
    return FieldsValid;
}

CeditAccount::Validation CeditAccount::ValidateFields() const
{
    const Fields f{Box(IDC_NAME)->text(),       Box(IDC_EXT)->text(),        Box(IDC_SERVER_PORT)->text(),
                   Box(IDC_PROXY_PORT)->text(), Box(IDC_LOCAL_PORT)->text(), Box(IDC_MONITOR_PORT)->text()};
    // A new account passes -1 even when a row is selected, otherwise that row's ports would be
    // skipped and could be given out twice.
    return CheckFields(f, m_isNew ? -1 : m_position, AppSettings.DialDigitOnly == 1);
}

QString CeditAccount::ValidationText(Validation v)
{
    switch (v) {
    case PortsRejected:
        return QStringLiteral("Invalid SIP Ports");
    case NameRejected:
        return QStringLiteral("Invalid Account Name");
    case ExtensionRejected:
        return QStringLiteral("Invalid Extension");
    default:
        return QString();
    }
}

void CeditAccount::OnOK()
{
    const Validation v = ValidateFields();
    // A failed check returns without EndDialog, so the form stays open with what was typed.
    if (v != FieldsValid) {
        ConfigAlert(QStringLiteral("Edit Account Error"), ValidationText(v));
        return;
    }
    StoreFields();
    EndDialog(IDOK);
}

void CeditAccount::StoreFields()
{
    int position = m_position;
    // A new account needs its row first; a negative position from the insert means there is none
    // to fill.
    if (m_isNew) {
        position = InsertEditedAccount(m_position);
        if (position < 0)
            return;
    }
    if (position < 0 || position >= editedAccounts.count)
        return;
    SIPAccount& a = editedAccounts.records[position];
    auto text = [this](int id) { return Box(id)->text().left(kMaxText); };
    a.Name = text(IDC_NAME);
    a.Ext = text(IDC_EXT);
    a.Login = text(IDC_LOGIN);
    a.RegisterName = text(IDC_REGISTER_NAME);
    a.Password = text(IDC_PASSWORD);
    a.RegServer = text(IDC_SERVER);
    a.Proxy = text(IDC_PROXY);
    a.Domain = text(IDC_DOMAIN);
    a.ServerSipPort = PortValue(Box(IDC_SERVER_PORT)->text());
    if (a.ServerSipPort == 0)
        a.ServerSipPort = 5060;
    a.ProxySipPort = PortValue(Box(IDC_PROXY_PORT)->text());
    a.LocalSipPort = PortValue(Box(IDC_LOCAL_PORT)->text());
    a.MonitorSipPort = PortValue(Box(IDC_MONITOR_PORT)->text());
    a.Accept = List(IDC_MONITOR_METHOD)->currentIndex();
    QComboBox* ip = List(IDC_IP);
    // The fixed address is stored for "any" instead of the translated caption, so the record does
    // not depend on the language. The ring list does the same with an empty text for Default.
    a.BindIP = ip->currentIndex() <= 0 ? QStringLiteral("0.0.0.0") : ip->currentText().left(63);
    QComboBox* ring = List(IDC_RING);
    a.DistinctiveRing = ring->currentIndex() <= 0 ? QString() : ring->currentText().left(249);
    a.MonitorOnly = MonitorOnlyOn() ? 1 : 0;
}

BOOL CeditAccount::PreTranslateMessage(QKeyEvent* key)
{
    // Qt reports the main Enter key and the keypad one as different keys. TRUE marks the key as
    // handled.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        OnOK();
        return TRUE;
    }
    return FALSE;
}
