/*
 * Builds the advanced settings page from the kRows table, fills it from AppSettings, and saves it
 * to the Config.sqlite store. OnInitDialog creates the controls, loads their values and then
 * attaches the handlers; the Show methods hide or reveal the rows that depend on a switch, and
 * ArrangeControls closes the gaps. Some handlers write their switch into AppSettings at once,
 * while most values are read from the controls in SaveSettings. SaveSettings first runs
 * CheckPorts, then works on a copy of AppSettings, and replaces the live record only after the
 * store has committed.
 */
#include "configdlg/Cnetwork.h"

#include "configdlg/CConfigPWD.h"
#include "configdlg/ConfigStore.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ProcessRules.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

using T = TranslatedTextsRecord;

// The kind decides which control OnInitDialog makes and how high ArrangeControls counts the row:
// 35 for a text, number or password box, 39 for a list, and the switch image plus 2 for a toggle.
enum RowKind { ComboRow, EditRow, NumberRow, PasswordRow, ToggleRow };

// One row of the page: its control, its label (or toggle caption), the label
// text, and whether the row keeps its place while hidden.
struct PageRow {
    int group;
    int id;
    int labelId;
    QString T::*term; // null: the text below
    const char* text;
    bool colon;
    RowKind kind;
    // A hidden row that keeps its place leaves a gap, so showing it moves nothing and needs no
    // ArrangeControls.
    bool keepsPlace;
};

constexpr int kTransport = 3243, kNat = 3264, kAm = 3245, kExtra = 3244, kContacts = 3227, kProvisioning = 3248;

// Order matters here: controls are created in it, and each group is laid out from top to bottom in
// it. A toggle sets the indent of the rows after it, so dependent rows must follow their switch,
// and the second half of a shared address book row must come directly after the first.
const PageRow kRows[] = {
    {kTransport, Cnetwork::IDC_TRANSPORT, 2206, &T::t_advanced_protocol, nullptr, true, ComboRow, false},
    {kTransport, Cnetwork::IDC_DNS_MODE, 2203, &T::t_advanced_dns_mode, nullptr, true, ComboRow, false},
    {kTransport, Cnetwork::IDC_DTMF_MODE, 2202, &T::t_advanced_dtmf_mode, nullptr, true, ComboRow, false},
    {kTransport, Cnetwork::IDC_SDP_MODE, 2205, &T::t_advanced_sdp_mode, nullptr, true, ComboRow, false},
    {kTransport, Cnetwork::IDC_SRTP_MODE, 2204, &T::t_advanced_srtp_mode, nullptr, true, ComboRow, false},
    {kTransport, Cnetwork::IDC_RTP, 3265, &T::t_advanced_rtp, nullptr, false, ToggleRow, false},
    {kTransport, Cnetwork::IDC_RTP_FROM, 3266, &T::t_advanced_from_port, nullptr, true, NumberRow, false},
    {kTransport, Cnetwork::IDC_RTP_TO, 3273, &T::t_advanced_to_port, nullptr, true, NumberRow, false},
    {kTransport, Cnetwork::IDC_RTCP, 3259, &T::t_advanced_rtcp, nullptr, false, ToggleRow, false},
    {kTransport, Cnetwork::IDC_RTCP_FROM, 3272, &T::t_advanced_from_port, nullptr, true, NumberRow, false},
    {kTransport, Cnetwork::IDC_RTCP_TO, 3274, &T::t_advanced_to_port, nullptr, true, NumberRow, false},
    {kTransport, Cnetwork::IDC_REG_EXPIRATION, 3252, &T::t_advanced_reg_expiration, nullptr, false, ToggleRow, false},
    {kTransport, Cnetwork::IDC_REG_SECONDS, 3253, &T::t_advanced_seconds, nullptr, true, NumberRow, true},
    {kTransport, Cnetwork::IDC_FAILOVER, Cnetwork::IDC_FAILOVER_CAPTION, &T::t_advanced_accounts_concurrent, nullptr, false, ToggleRow, false},
    {kNat, Cnetwork::IDC_STUN, Cnetwork::IDC_STUN_CAPTION, &T::t_advanced_stun_disabled, nullptr, false, ToggleRow, false},
    {kNat, Cnetwork::IDC_STUN_SERVER, 2164, &T::t_advanced_server, nullptr, true, EditRow, false},
    {kNat, Cnetwork::IDC_STUN_PORT, 2165, &T::t_advanced_port, nullptr, true, NumberRow, false},
    {kNat, Cnetwork::IDC_KEEPALIVE, 3281, &T::t_advanced_keepalive, nullptr, false, ToggleRow, false},
    {kNat, Cnetwork::IDC_KEEPALIVE_TIMER, 3254, &T::t_advanced_keepalive_timer, nullptr, false, NumberRow, false},
    {kAm, Cnetwork::IDC_AM_MODE, 3256, &T::t_advanced_am_mode, nullptr, true, ComboRow, false},
    {kExtra, Cnetwork::IDC_PASSWORD, 3223, &T::t_advanced_password, nullptr, true, PasswordRow, false},
    {kExtra, Cnetwork::IDC_LOG_LEVEL, 3255, &T::t_account_log_level, nullptr, true, ComboRow, false},
    {kContacts, Cnetwork::IDC_LOOKUP, 3269, &T::t_advanced_yp_search, nullptr, false, ToggleRow, false},
    {kContacts, Cnetwork::IDC_LOOKUP_URL, 3234, &T::t_advanced_yp_url, nullptr, true, EditRow, false},
    {kContacts, Cnetwork::IDC_LOOKUP_KEY, 3235, &T::t_advanced_yp_key, nullptr, true, EditRow, false},
    {kContacts, Cnetwork::IDC_WEB_SEARCH, 3276, &T::t_advanced_web_search, nullptr, false, ToggleRow, false},
    {kContacts, Cnetwork::IDC_WEB_SEARCH_URL, 3236, nullptr, "Url:", false, EditRow, false},
    {kContacts, Cnetwork::IDC_OPEN_TAB, 3279, &T::t_advanced_web_search_opentab, nullptr, false, ToggleRow, false},
    {kContacts, Cnetwork::IDC_ADDRESS_BOOK, 3237, &T::t_advanced_addrbook, nullptr, true, EditRow, false},
    {kContacts, Cnetwork::IDC_REMOTE_BOOK, 3238, &T::t_advanced_remote_addrbook, nullptr, true, ComboRow, false},
    {kContacts, Cnetwork::IDC_LDAP_SERVER, 3239, &T::t_advanced_server, nullptr, true, EditRow, true},
    {kContacts, Cnetwork::IDC_LDAP_PORT, 3247, &T::t_blf_ext_source_port, nullptr, true, EditRow, true},
    {kContacts, Cnetwork::IDC_LDAP_LOGIN, 3240, &T::t_account_login, nullptr, true, EditRow, true},
    {kContacts, Cnetwork::IDC_LDAP_PASSWORD, 3241, &T::t_account_password, nullptr, true, PasswordRow, true},
    {kContacts, Cnetwork::IDC_LDAP_BASE, 3242, &T::t_blf_ext_source_base, nullptr, true, EditRow, true},
    {kContacts, Cnetwork::IDC_LDAP_FILTER, 3246, &T::t_blf_ext_source_filter, nullptr, true, EditRow, true},
    {kProvisioning, Cnetwork::IDC_AP_URL, Cnetwork::IDC_AP_URL_LABEL, &T::t_server_url, nullptr, false, EditRow, false},
    {kProvisioning, Cnetwork::IDC_AP_LOGIN, 2170, &T::t_login, nullptr, true, EditRow, false},
    {kProvisioning, Cnetwork::IDC_AP_PASSWORD, 2172, &T::t_password, nullptr, true, PasswordRow, false},
};

const PageRow* RowOf(int id)
{
    for (const PageRow& r : kRows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// A port field: 1..65535, else 0.
int PortOf(const QString& text)
{
    // An empty text, letters and 70000 all give 0, so callers test one value for every bad port.
    // Only five characters are read, the most a number box takes by default.
    bool ok = false;
    const int v = text.trimmed().left(5).toInt(&ok);
    return ok && v >= 1 && v <= 65535 ? v : 0;
}

} // namespace

Cnetwork::Cnetwork() : CConfigPage(IDD) {}

// All rows are created before any value is set, because the Show methods called during filling
// look up controls and rearrange the whole page. Handlers are attached after filling, so filling
// cannot run them, and the closing ArrangeControls settles the page with the final label texts.
BOOL Cnetwork::OnInitDialog()
{
    CDialog::OnInitDialog();
    const std::pair<int, QString T::*> groups[] = {
        {kTransport, &T::t_advanced_transport}, {kNat, &T::t_advanced_nat},         {kAm, &T::t_advanced_am},
        {kExtra, &T::t_advanced_extra},         {kContacts, &T::t_contacts}, {kProvisioning, &T::t_advanced_autoprovisioning}};
    for (const auto& g : groups)
        MakeGroup(g.first, TranslatedTexts.*g.second);

    for (const PageRow& r : kRows) {
        const QString text = r.term ? TranslatedTexts.*r.term : QString::fromLatin1(r.text);
        MakeLabel(r.labelId, text + (r.colon ? QStringLiteral(":") : QString()));
        switch (r.kind) {
        case ComboRow:
            MakeCombo(r.id);
            break;
        case EditRow:
            MakeEdit(r.id)->setMaxLength(SettingLongTextMax);
            break;
        case NumberRow:
            MakeEdit(r.id, NumberEdit)->setMaxLength(5);
            break;
        case PasswordRow:
            MakeEdit(r.id, PasswordEdit)->setMaxLength(SettingTextMax);
            break;
        case ToggleRow:
            MakeSwitch(r.id);
            break;
        }
    }
    // These two depart from the limit of their kind. Nine digits let the seconds go past 99999,
    // and 999999999 still fits an int.
    qobject_cast<QLineEdit*>(GetDlgItem(IDC_LDAP_PORT))->setMaxLength(SettingShortTextMax);
    qobject_cast<QLineEdit*>(GetDlgItem(IDC_REG_SECONDS))->setMaxLength(9);

    const AppSettingsRecord& s = AppSettings;
    ComboOf(IDC_TRANSPORT)->addItems({QStringLiteral("UDP"), QStringLiteral("TCP"), QStringLiteral("TLS")});
    // The list index is the stored value: 0 UDP, 1 TCP, 2 TLS. The other lists filled here work
    // the same way, except for DTMF, where any nonzero value selects RFC2833, and the log level.
    ComboOf(IDC_TRANSPORT)->setCurrentIndex(s.TransportType);
    ComboOf(IDC_DNS_MODE)->addItems({QStringLiteral("Standard"), QStringLiteral("NAPTR-SRV")});
    ComboOf(IDC_DNS_MODE)->setCurrentIndex(s.UseDNS_SRV_NAPTR);

    SetOn(IDC_REG_EXPIRATION, s.AccountRegExpiration != 0);
    ShowRegExpiration();
    // SaveSettings stores -1 at both ends for a range that is off, so both must be above 0 for the
    // switch to be on.
    SetOn(IDC_RTP, s.RTPPortMin > 0 && s.RTPPortMax > 0);
    ShowRtpRange();
    SetOn(IDC_KEEPALIVE, s.sipKeepAliveEnabled != 0);
    ShowRow(IDC_KEEPALIVE_TIMER, s.sipKeepAliveEnabled != 0);
    SetText(IDC_KEEPALIVE_TIMER, QString::number(s.SIPKeepAliveTimer));
    SetOn(IDC_FAILOVER, s.FailoverModeSIPAccounts);
    SetOn(IDC_RTCP, s.RTCPPortMin > 0 && s.RTCPPortMax > 0);
    ShowRtcpRange();

    ComboOf(IDC_DTMF_MODE)->addItems({TranslatedTexts.t_disabled, QStringLiteral("RFC2833")});
    ComboOf(IDC_DTMF_MODE)->setCurrentIndex(s.DTMFMode != 0 ? 1 : 0);
    ComboOf(IDC_SRTP_MODE)->addItems(
        {TranslatedTexts.t_disabled, TranslatedTexts.t_advanced_srtp_prefer, TranslatedTexts.t_advanced_srtp_require});
    ComboOf(IDC_SRTP_MODE)->setCurrentIndex(s.SRTPMode);
    ComboOf(IDC_SDP_MODE)->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_enabled});
    ComboOf(IDC_SDP_MODE)->setCurrentIndex(s.SDPMode);

    SetOn(IDC_STUN, s.STUNEnable != 0);
    SetText(IDC_STUN_CAPTION, s.STUNEnable ? TranslatedTexts.t_advanced_stun_enabled : TranslatedTexts.t_advanced_stun_disabled);
    ShowStunFields();

    SetOn(IDC_LOOKUP, s.YP_Search == 1);
    ShowRow(IDC_LOOKUP_URL, s.YP_Search == 1);
    ShowRow(IDC_LOOKUP_KEY, s.YP_Search == 1);
    SetText(IDC_LOOKUP_URL, s.YP_Search_URL);
    SetText(IDC_LOOKUP_KEY, s.YP_Search_KEY);

    SetOn(IDC_WEB_SEARCH, s.WebSearchEnabled == 1);
    ShowRow(IDC_WEB_SEARCH_URL, s.WebSearchEnabled == 1);
    ShowRow(IDC_OPEN_TAB, s.WebSearchEnabled == 1);
    SetOn(IDC_OPEN_TAB, s.WebSearchOpenTab != 0);
    SetText(IDC_WEB_SEARCH_URL, s.WebSearchURL);
    SetText(IDC_ADDRESS_BOOK, s.Contact_dbServer);

    ComboOf(IDC_REMOTE_BOOK)->addItems({TranslatedTexts.t_disabled, QStringLiteral("LDAP")});
    ComboOf(IDC_REMOTE_BOOK)->setCurrentIndex(s.RemoteAddrBookMethod);
    // Must follow setCurrentIndex, as it reads the choice from the list and not from AppSettings.
    OnRemoteBookChanged();
    SetText(IDC_LDAP_SERVER, s.RemoteAddrBookServer);
    SetText(IDC_LDAP_PORT, s.RemoteAddrBookPort);
    SetText(IDC_LDAP_LOGIN, s.RemoteAddrBookUsername);
    SetText(IDC_LDAP_PASSWORD, s.RemoteAddrBookPassword);
    SetText(IDC_LDAP_BASE, s.RemoteAddrBookCatalog);
    SetText(IDC_LDAP_FILTER, s.RemoteAddrBookFilter);

    SetText(IDC_FAILOVER_CAPTION, s.FailoverModeSIPAccounts ? TranslatedTexts.t_advanced_accounts_failover
                                                           : TranslatedTexts.t_advanced_accounts_concurrent);
    SetText(IDC_AP_URL, s.AP_ServerURL);
    SetText(IDC_AP_LOGIN, s.AP_Username);
    SetText(IDC_AP_PASSWORD, s.AP_Password);

    ComboOf(IDC_LOG_LEVEL)->addItems({QStringLiteral("0 - ") + TranslatedTexts.t_account_log_none,
                                      QStringLiteral("1 - ") + TranslatedTexts.t_account_log_info,
                                      QStringLiteral("2 - ") + TranslatedTexts.t_account_log_warning,
                                      QStringLiteral("3 - ") + TranslatedTexts.t_account_log_error});
    // The stored level runs one below the list: -1 selects entry 0, none, and a stored 2 selects
    // entry 3, error. SaveSettings subtracts the 1 again.
    ComboOf(IDC_LOG_LEVEL)->setCurrentIndex(s.SIPLogLevel + 1);
    ComboOf(IDC_AM_MODE)->addItems({TranslatedTexts.t_am_disabled, TranslatedTexts.t_am_simple, TranslatedTexts.t_am_standard});
    ComboOf(IDC_AM_MODE)->setCurrentIndex(s.AM_Mode);
    // Replaces the label text from kRows with one that adds machineId and .cfg. It brings its own
    // colon, so the row in the table has none.
    SetText(IDC_AP_URL_LABEL, TranslatedTexts.t_server_url + QStringLiteral(": (UID: ") + QString::fromLatin1(machineId) +
                                  QStringLiteral(".cfg)"));
    SetText(IDC_PASSWORD, adminPassword);

    // Handlers.
    OnCommandId(IDC_RTP, [this] { Flip(IDC_RTP); ShowRtpRange(); });
    OnCommandId(IDC_RTCP, [this] { Flip(IDC_RTCP); ShowRtcpRange(); });
    OnCommandId(IDC_REG_EXPIRATION, [this] { Flip(IDC_REG_EXPIRATION); ShowRegExpiration(); });
    OnCommandId(IDC_STUN, [this] {
        const bool on = !IsOn(IDC_STUN);
        SetOn(IDC_STUN, on);
        SetText(IDC_STUN_CAPTION, on ? TranslatedTexts.t_advanced_stun_enabled : TranslatedTexts.t_advanced_stun_disabled);
        // Written to the live settings at once. ShowStunFields then refills the server and port
        // from AppSettings, so text typed before the switch is replaced.
        AppSettings.STUNEnable = on ? 1 : 0;
        ShowStunFields();
    });
    OnCommandId(IDC_KEEPALIVE, [this] {
        const bool on = !IsOn(IDC_KEEPALIVE);
        SetOn(IDC_KEEPALIVE, on);
        AppSettings.sipKeepAliveEnabled = on ? 1 : 0;
        // Switching off clears the interval, so switching on again starts from 20: a timer of 30
        // turned off and on ends at 20. SaveSettings also stores 0 for off.
        if (!on)
            AppSettings.SIPKeepAliveTimer = 0;
        else if (AppSettings.SIPKeepAliveTimer <= 0)
            AppSettings.SIPKeepAliveTimer = 20;
        ShowRow(IDC_KEEPALIVE_TIMER, on);
        SetText(IDC_KEEPALIVE_TIMER, QString::number(AppSettings.SIPKeepAliveTimer));
        ArrangeControls();
    });
    OnCommandId(IDC_LOOKUP, [this] {
        Flip(IDC_LOOKUP);
        const bool on = IsOn(IDC_LOOKUP);
        ShowRow(IDC_LOOKUP_URL, on);
        ShowRow(IDC_LOOKUP_KEY, on);
        AppSettings.YP_Search = on ? 1 : 0;
        ArrangeControls();
    });
    OnCommandId(IDC_WEB_SEARCH, [this] {
        Flip(IDC_WEB_SEARCH);
        const bool on = IsOn(IDC_WEB_SEARCH);
        ShowRow(IDC_WEB_SEARCH_URL, on);
        ShowRow(IDC_OPEN_TAB, on);
        AppSettings.WebSearchEnabled = on ? 1 : 0;
        ArrangeControls();
    });
    OnCommandId(IDC_OPEN_TAB, [this] { Flip(IDC_OPEN_TAB); });
    OnCommandId(IDC_FAILOVER, [this] {
        const bool on = !IsOn(IDC_FAILOVER);
        SetOn(IDC_FAILOVER, on);
        SetText(IDC_FAILOVER_CAPTION,
                on ? TranslatedTexts.t_advanced_accounts_failover : TranslatedTexts.t_advanced_accounts_concurrent);
        // SaveSettings does not read this switch; it takes the mode from AppSettings, so this line
        // is what gets the choice saved.
        AppSettings.FailoverModeSIPAccounts = on;
    });
    OnCommandId(IDC_REMOTE_BOOK, [this] {
        AppSettings.RemoteAddrBookMethod = ComboOf(IDC_REMOTE_BOOK)->currentIndex();
        OnRemoteBookChanged();
    }, CBN_SELCHANGE);

    ArrangeControls();
    return TRUE;
}

// Shows or hides the control together with its label, or the label would stay behind alone. It
// moves nothing: callers follow it with ArrangeControls unless the row keeps its place.
void Cnetwork::ShowRow(int id, bool show)
{
    const PageRow* r = RowOf(id);
    ShowIds({id, r ? r->labelId : 0}, show);
}

// The address book rows switched here all keep their place, so no ArrangeControls is needed. An
// index other than 0 or 1, such as -1 for no selection, leaves the rows as they are.
void Cnetwork::OnRemoteBookChanged()
{
    const int index = ComboOf(IDC_REMOTE_BOOK)->currentIndex();
    if (index != 0 && index != 1)
        return;
    for (int id : {IDC_LDAP_SERVER, IDC_LDAP_PORT, IDC_LDAP_LOGIN, IDC_LDAP_PASSWORD, IDC_LDAP_BASE, IDC_LDAP_FILTER})
        ShowRow(id, index == 1);
    if (index == 1)
        SetText(3242, TranslatedTexts.t_blf_ext_source_base + QStringLiteral(":"));
}

void Cnetwork::ShowRtpRange()
{
    rtpRangeShown = ShowPortRange(IDC_RTP, IDC_RTP_FROM, AppSettings.RTPPortMin, 10000, IDC_RTP_TO,
                                  AppSettings.RTPPortMax, 20000);
}

void Cnetwork::ShowRtcpRange()
{
    rtcpRangeShown = ShowPortRange(IDC_RTCP, IDC_RTCP_FROM, AppSettings.RTCPPortMin, 5005, IDC_RTCP_TO,
                                   AppSettings.RTCPPortMax, 6005);
}

// Fills the two boxes only while the switch is on, each from its setting or, when that is 0 or
// less, from its default: a stored RTP range of -1 and -1 opens as 10000 to 20000. Turning the
// switch off and on fills them from the settings again, which replaces typed ports. Returns 1 for
// shown and 0 for hidden, which the callers keep.
int Cnetwork::ShowPortRange(int switchId, int fromId, int from, int fromDefault, int toId, int to, int toDefault)
{
    const int shown = IsOn(switchId) ? 1 : 0;
    if (shown) {
        SetText(fromId, QString::number(from > 0 ? from : fromDefault));
        SetText(toId, QString::number(to > 0 ? to : toDefault));
    }
    ShowRow(fromId, shown);
    ShowRow(toId, shown);
    ArrangeControls();
    return shown;
}

// Takes on or off from the switch, so SetOn must come first. 3478 is the standard STUN port; it
// fills the box while STUN is off and stands in for a saved port that is 0 or less.
void Cnetwork::ShowStunFields()
{
    SetText(IDC_STUN_SERVER, AppSettings.STUNServer);
    const bool on = IsOn(IDC_STUN);
    if (on)
        SetText(IDC_STUN_PORT, QString::number(AppSettings.STUNPort > 0 ? AppSettings.STUNPort : 3478));
    else
        SetText(IDC_STUN_PORT, QStringLiteral("3478"));
    AppSettings.STUNEnable = on ? 1 : 0;
    ShowRow(IDC_STUN_SERVER, on);
    ShowRow(IDC_STUN_PORT, on);
    ArrangeControls();
}

// The row keeps its place, so this does without ArrangeControls. A saved 0 means off and is shown
// as 3600, the value offered when the switch is turned on.
void Cnetwork::ShowRegExpiration()
{
    const bool on = IsOn(IDC_REG_EXPIRATION);
    if (on)
        SetText(IDC_REG_SECONDS,
                QString::number(AppSettings.AccountRegExpiration != 0 ? AppSettings.AccountRegExpiration : 3600));
    else
        SetText(IDC_REG_SECONDS, QStringLiteral("3600"));
    ShowRow(IDC_REG_SECONDS, on);
}

// Places the frames in columns and packs the shown rows inside each. It must run after every row
// exists, since it looks each one up by id. Sizes derive from the parent's width, 800 when there
// is none: w is (800 - 56) / 4 = 186, so the columns start at 0, 200 and 400, and a switch image
// 24 high gives H = 126 + 56 + 240 + 200 = 622.
void Cnetwork::ArrangeControls()
{
    const int m = 7;
    const int clientWidth = parentWidget() ? parentWidget()->width() : 800;
    const int w = (clientWidth - 8 * m) / 4;
    CThemeFiles files;
    files.CurrentFolder();
    QRect toggle = files.ImageRect(QStringLiteral("ActiveOFF"));
    if (toggle.isEmpty())
        toggle = QRect(0, 0, 24, 24);
    const int t = toggle.height();
    const int H = 18 * m + 56 + 10 * t + 200;
    const int x[3] = {0, w + 2 * m, 2 * (w + 2 * m)};

    // The height each group's rows take: a toggle row the switch's height, a
    // field row its label and its box; hidden rows take no room unless they
    // keep their place.
    auto rowHeight = [t](const PageRow& r) { return r.kind == ToggleRow ? t + 2 : 14 + (r.kind == ComboRow ? 22 : 18) + 3; };
    // The address book's server and port, login and password, base and
    // filter share a row each.
    auto sharesRowWithPrevious = [](int id) {
        return id == IDC_LDAP_PORT || id == IDC_LDAP_PASSWORD || id == IDC_LDAP_FILTER;
    };
    auto sharesRowWithNext = [](int id) {
        return id == IDC_LDAP_SERVER || id == IDC_LDAP_LOGIN || id == IDC_LDAP_BASE;
    };
    auto contentHeight = [&](int group) {
        int h = 3 * m + m;
        // isHidden is used because it reports an explicit hide; isVisible would be false for all
        // rows while the page itself is hidden, as it is when created.
        for (const PageRow& r : kRows)
            if (r.group == group && (!GetDlgItem(r.id)->isHidden() || r.keepsPlace) && !sharesRowWithPrevious(r.id))
                h += rowHeight(r);
        return h;
    };

    struct Group {
        int id, x, y, width, height;
    };
    // The auto-provisioning frame grows upwards when its rows need more room
    // than its share; the contacts frame above it gives the room up.
    const int provisioning = std::max(H / 5 - m, contentHeight(kProvisioning));
    // Three text rows need 28 + 3 * 35 = 133, but with H = 622 the share is 124 - 7 = 117. The
    // missing 16 are added at the top: 4 * 124 + 7 - 16 = 487, so the bottom edge stays at 620 and
    // the contacts frame ends at 473.
    const int provisioningTop = 4 * (H / 5) + m - (provisioning - (H / 5 - m));
    const Group groups[] = {
        {kTransport, x[0], 0, w + m, H},
        {kNat, x[1], 0, w + m, H / 3 + m},
        {kAm, x[1], H / 3 + 2 * m, w + m, H / 3 - m},
        {kExtra, x[1], 2 * (H / 3) + 2 * m, w + m, H / 3 + 1 - 2 * m},
        {kContacts, x[2], 0, 2 * w + 2 * m, provisioningTop - 2 * m},
        {kProvisioning, x[2], provisioningTop, 2 * w + 2 * m, provisioning},
    };
    const QFontMetrics labels(m_pageFont);
    for (const Group& g : groups) {
        GetDlgItem(g.id)->setGeometry(g.x, g.y, g.width, g.height);
        int y = g.y + 3 * m;
        int indent = 0;
        for (const PageRow& r : kRows) {
            if (r.group != g.id)
                continue;
            QWidget* control = GetDlgItem(r.id);
            QWidget* label = GetDlgItem(r.labelId);
            if (r.kind == ToggleRow) {
                // The indent is cleared before the hidden test, so rows after a hidden switch
                // start at the frame's margin and not under the switch before it.
                indent = 0;
                if (control->isHidden() && !r.keepsPlace)
                    continue;
                control->move(g.x + m, y);
                label->setGeometry(g.x + 2 * m + toggle.width(), y + (t - 14) / 2, g.width - 3 * m - toggle.width(), 14);
                y += t + 2;
                indent = toggle.width() + m;
                continue;
            }
            if (control->isHidden() && !r.keepsPlace)
                continue;
            // A row under a switch is indented when its label fits there.
            const auto* caption = qobject_cast<QLabel*>(label);
            const QString text = caption ? caption->text() : QString();
            // With a switch 24 wide the indent is 31, leaving 193 - 14 - 31 = 148 in a narrow
            // frame. A label of 148 or more drops the indent for its field too.
            const int rowIndent = labels.horizontalAdvance(text) < g.width - 2 * m - indent ? indent : 0;
            int fieldWidth = g.width - 2 * m - rowIndent;
            int fieldX = g.x + m + rowIndent;
            if (sharesRowWithNext(r.id) || sharesRowWithPrevious(r.id)) {
                // Two fields split the width with a margin between: 372 gives 182 each. The second
                // one goes back up by one row height, which works because both halves are equally
                // high.
                fieldWidth = (fieldWidth - m) / 2;
                if (sharesRowWithPrevious(r.id)) {
                    fieldX += fieldWidth + m;
                    y -= rowHeight(r);
                }
            }
            label->setGeometry(fieldX, y, fieldWidth, 14);
            control->setGeometry(fieldX, y + 14, fieldWidth, r.kind == ComboRow ? 22 : 18);
            y += rowHeight(r);
        }
    }
    FitLabels();
}

// Returns the first problem as a message, or an empty string when the ports can be saved. Switches
// that are off are not checked.
QString Cnetwork::CheckPorts() const
{
    auto range = [this](int toggle, int fromId, int toId, const QString& name) -> QString {
        if (!IsOn(toggle))
            return QString();
        const QString fromText = TextOf(fromId).trimmed(), toText = TextOf(toId).trimmed();
        // An empty or 0 end turns the range off.
        if (fromText.toInt() == 0 || toText.toInt() == 0)
            return QString();
        // Only nonzero numbers get here, so a 0 from PortOf means out of range: 70000 is reported,
        // while an empty end was already taken as off above. Equal ends are a valid range of one
        // port.
        const int from = PortOf(fromText), to = PortOf(toText);
        if (!from || !to)
            return name + QStringLiteral(" ports must be between 1 and 65535.");
        if (from > to)
            return name + QStringLiteral(" port range: the first port must not be above the last.");
        return QString();
    };
    QString problem = range(IDC_RTP, IDC_RTP_FROM, IDC_RTP_TO, QStringLiteral("RTP"));
    if (problem.isEmpty())
        problem = range(IDC_RTCP, IDC_RTCP_FROM, IDC_RTCP_TO, QStringLiteral("RTCP"));
    // Unlike a range end, an empty STUN port counts as an error while the switch is on. An RTP or
    // RTCP problem is reported first.
    if (problem.isEmpty() && IsOn(IDC_STUN) && !PortOf(TextOf(IDC_STUN_PORT)))
        problem = QStringLiteral("The STUN port must be between 1 and 65535.");
    return problem;
}

// Returns false when the ports are refused or the store does not commit, and in both cases it
// leaves AppSettings and adminPassword as they were. The check comes before the store is opened,
// so a refused page writes nothing.
bool Cnetwork::SaveSettings()
{
    const QString problem = CheckPorts();
    if (!problem.isEmpty()) {
        AppLog(QStringLiteral("SaveSettings"), problem);
        MessageBox(GetSafeHwnd(), problem, TranslatedTexts.t_tab_advanced, MB_OK | MB_ICONERROR);
        return false;
    }

    auto range = [this](int toggle, int fromId, int toId, int& from, int& to) {
        // Starts from -1 for both, the value for off, and falls back to it if either end is
        // unusable, so a range is never stored with one end only.
        from = to = -1;
        if (IsOn(toggle)) {
            from = PortOf(TextOf(fromId));
            to = PortOf(TextOf(toId));
            if (!from || !to)
                from = to = -1;
        }
    };
    // Starting from the live record keeps the fields this page does not read from a control, such
    // as FailoverModeSIPAccounts, which is stored from it below.
    AppSettingsRecord s = AppSettings;
    // Held apart from s: the choice goes to the store, but the running record keeps its old
    // transport.
    const int transport = ComboOf(IDC_TRANSPORT)->currentIndex();
    s.AM_Mode = ComboOf(IDC_AM_MODE)->currentIndex();
    s.UseDNS_SRV_NAPTR = ComboOf(IDC_DNS_MODE)->currentIndex();
    range(IDC_RTP, IDC_RTP_FROM, IDC_RTP_TO, s.RTPPortMin, s.RTPPortMax);
    range(IDC_RTCP, IDC_RTCP_FROM, IDC_RTCP_TO, s.RTCPPortMin, s.RTCPPortMax);
    s.DTMFMode = ComboOf(IDC_DTMF_MODE)->currentIndex() > 0 ? 1 : 0;
    s.SRTPMode = ComboOf(IDC_SRTP_MODE)->currentIndex();
    s.SDPMode = ComboOf(IDC_SDP_MODE)->currentIndex();
    s.AccountRegExpiration = IsOn(IDC_REG_EXPIRATION) ? std::max(0, NumberOf(IDC_REG_SECONDS)) : 0;
    s.STUNEnable = IsOn(IDC_STUN) ? 1 : 0;
    // The boxes are limited by kind, while the settings have limits of their own, so texts are cut
    // per field here.
    s.STUNServer = TextOf(IDC_STUN_SERVER).left(253);
    s.STUNPort = TextOf(IDC_STUN_PORT).left(5).toInt();
    s.YP_Search = IsOn(IDC_LOOKUP) ? 1 : 0;
    s.YP_Search_URL = TextOf(IDC_LOOKUP_URL).left(SettingLongTextMax);
    s.YP_Search_KEY = TextOf(IDC_LOOKUP_KEY).left(SettingTextMax);
    s.WebSearchEnabled = IsOn(IDC_WEB_SEARCH) ? 1 : 0;
    s.WebSearchURL = TextOf(IDC_WEB_SEARCH_URL).left(SettingLongTextMax);
    s.Contact_dbServer = TextOf(IDC_ADDRESS_BOOK).left(SettingPathMax);
    s.WebSearchOpenTab = IsOn(IDC_OPEN_TAB) ? 1 : 0;
    s.sipKeepAliveEnabled = IsOn(IDC_KEEPALIVE) ? 1 : 0;
    // Only the timer is written to the store, not sipKeepAliveEnabled, so 0 has to stand for off.
    s.SIPKeepAliveTimer = s.sipKeepAliveEnabled ? TextOf(IDC_KEEPALIVE_TIMER).left(5).toInt() : 0;
    const QString password = TextOf(IDC_PASSWORD).left(SettingTextMax);
    // The scrambled form goes to the store. It is made on a copy, so password keeps the typed text
    // for adminPassword below.
    QString scrambled = password;
    CSQLiteDB::scramble(scrambled);
    s.SIPLogLevel = ComboOf(IDC_LOG_LEVEL)->currentIndex() - 1;
    s.RemoteAddrBookMethod = ComboOf(IDC_REMOTE_BOOK)->currentIndex();
    s.RemoteAddrBookServer = TextOf(IDC_LDAP_SERVER).left(253);
    s.RemoteAddrBookPort = TextOf(IDC_LDAP_PORT).left(SettingShortTextMax);
    s.RemoteAddrBookUsername = TextOf(IDC_LDAP_LOGIN).left(253);
    s.RemoteAddrBookPassword = TextOf(IDC_LDAP_PASSWORD).left(253);
    s.RemoteAddrBookCatalog = TextOf(IDC_LDAP_BASE).left(253);
    s.RemoteAddrBookFilter = TextOf(IDC_LDAP_FILTER).left(253);
    s.AP_ServerURL = TextOf(IDC_AP_URL).left(253);
    s.AP_Username = TextOf(IDC_AP_LOGIN).left(253);
    s.AP_Password = TextOf(IDC_AP_PASSWORD).left(253);

    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("SaveSettings"));
    store.Begin();
    store.UpdateSetting(QStringLiteral("AM_Mode"), s.AM_Mode);
    store.UpdateSetting(QStringLiteral("TransportType"), transport);
    store.UpdateSetting(QStringLiteral("UseDNS_SRV_NAPTR"), s.UseDNS_SRV_NAPTR);
    store.UpdateSetting(QStringLiteral("FailoverModeSIPAccounts"), s.FailoverModeSIPAccounts ? 1 : 0);
    store.UpdateSetting(QStringLiteral("RTPPortMin"), s.RTPPortMin);
    store.UpdateSetting(QStringLiteral("RTPPortMax"), s.RTPPortMax);
    store.UpdateSetting(QStringLiteral("RTCPPortMin"), s.RTCPPortMin);
    store.UpdateSetting(QStringLiteral("RTCPPortMax"), s.RTCPPortMax);
    store.UpdateSetting(QStringLiteral("DTMFMode"), s.DTMFMode);
    store.UpdateSetting(QStringLiteral("SRTPMode"), s.SRTPMode);
    store.UpdateSetting(QStringLiteral("SDPMode"), s.SDPMode);
    store.UpdateSetting(QStringLiteral("AccountRegExpiration"), s.AccountRegExpiration);
    store.UpdateSetting(QStringLiteral("STUNEnable"), s.STUNEnable);
    store.UpdateSetting(QStringLiteral("STUNServer"), s.STUNServer);
    store.UpdateSetting(QStringLiteral("STUNPort"), s.STUNPort);
    store.UpdateSetting(QStringLiteral("YP_Search"), s.YP_Search);
    store.UpdateSetting(QStringLiteral("YP_Search_URL"), s.YP_Search_URL);
    store.UpdateSetting(QStringLiteral("YP_Search_KEY"), s.YP_Search_KEY);
    store.UpdateSetting(QStringLiteral("WebSearchEnabled"), s.WebSearchEnabled);
    store.UpdateSetting(QStringLiteral("WebSearchURL"), s.WebSearchURL);
    store.UpdateSetting(QStringLiteral("Contact_dbServer"), s.Contact_dbServer);
    store.UpdateSetting(QStringLiteral("WebSearchOpenTab"), s.WebSearchOpenTab);
    store.UpdateSetting(QStringLiteral("SIPKeepAliveTimer"), s.SIPKeepAliveTimer);
    store.UpdateSetting(QStringLiteral("Password"), scrambled);
    store.UpdateSetting(QStringLiteral("SIPLogLevel"), s.SIPLogLevel);
    store.UpdateSetting(QStringLiteral("RemoteAddrBookMethod"), s.RemoteAddrBookMethod);
    store.UpdateSetting(QStringLiteral("RemoteAddrBookServer"), s.RemoteAddrBookServer);
    store.UpdateSetting(QStringLiteral("RemoteAddrBookPort"), s.RemoteAddrBookPort);
    store.UpdateSetting(QStringLiteral("RemoteAddrBookUsername"), s.RemoteAddrBookUsername);
    // SecretToStored is applied only to the value sent to the store; s keeps the text as typed for
    // the running program. AP_Password below is handled alike.
    store.UpdateSetting(QStringLiteral("RemoteAddrBookPassword"), SecretToStored(s.RemoteAddrBookPassword));
    store.UpdateSetting(QStringLiteral("RemoteAddrBookCatalog"), s.RemoteAddrBookCatalog);
    store.UpdateSetting(QStringLiteral("RemoteAddrBookFilter"), s.RemoteAddrBookFilter);
    store.UpdateSetting(QStringLiteral("AP_ServerURL"), s.AP_ServerURL);
    store.UpdateSetting(QStringLiteral("AP_Username"), s.AP_Username);
    store.UpdateSetting(QStringLiteral("AP_Password"), SecretToStored(s.AP_Password));
    if (!store.Commit()) {
        AppLog(QStringLiteral("SaveSettings"), QStringLiteral("The advanced settings were not saved"));
        return false;
    }
    AppSettings = s; // TransportType takes effect with the next load
    adminPassword = password;
    return true;
}
