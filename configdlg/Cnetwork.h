// Cnetwork: the Advanced page of the configuration dialog: SIP transport and
// media options, NAT traversal and keep-alive, answering-machine mode, the
// configuration password and SIP log level, number lookup and web search,
// the address books, and auto-provisioning. Port numbers and ranges are
// checked before anything is written; the save writes every key in one
// transaction and then brings memory up to date.
#pragma once

#include "configdlg/CConfigPage.h"

class Cnetwork : public CConfigPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 149;
    enum ControlId {
        IDC_TRANSPORT = 2142, IDC_DNS_MODE = 2140, IDC_DTMF_MODE = 2138, IDC_SDP_MODE = 2141, IDC_SRTP_MODE = 2139,
        IDC_RTP = 2191, IDC_RTP_FROM = 2152, IDC_RTP_TO = 2154, IDC_RTCP = 3258, IDC_RTCP_FROM = 2153,
        IDC_RTCP_TO = 2155, IDC_REG_EXPIRATION = 3251, IDC_REG_SECONDS = 2196, IDC_FAILOVER = 3257,
        IDC_FAILOVER_CAPTION = 3260, IDC_STUN = 2156, IDC_STUN_CAPTION = 3268, IDC_STUN_SERVER = 2163,
        IDC_STUN_PORT = 2166, IDC_KEEPALIVE = 2192, IDC_KEEPALIVE_TIMER = 2197, IDC_AM_MODE = 3286,
        IDC_PASSWORD = 3218, IDC_LOG_LEVEL = 3285, IDC_LOOKUP = 3267, IDC_LOOKUP_URL = 3270, IDC_LOOKUP_KEY = 3271,
        IDC_WEB_SEARCH = 3275, IDC_WEB_SEARCH_URL = 3277, IDC_OPEN_TAB = 3278, IDC_ADDRESS_BOOK = 3280,
        IDC_REMOTE_BOOK = 3287, IDC_LDAP_SERVER = 3282, IDC_LDAP_PORT = 3290, IDC_LDAP_LOGIN = 3283,
        IDC_LDAP_PASSWORD = 3284, IDC_LDAP_BASE = 3288, IDC_LDAP_FILTER = 3289, IDC_AP_URL = 2167,
        IDC_AP_URL_LABEL = 2168, IDC_AP_LOGIN = 2169, IDC_AP_PASSWORD = 2171,
    };

    Cnetwork();

    bool SaveSettings() override;
    QString CheckSettings() const override { return CheckPorts(); }
    // The first problem with the port fields, empty when they are valid.
    QString CheckPorts() const;

    void ShowRtpRange();
    void ShowRtcpRange();
    // Shows or hides a port range's two boxes by its switch, filled with the
    // stored values (or the defaults when unset); 1 when shown.
    int ShowPortRange(int switchId, int fromId, int from, int fromDefault, int toId, int to, int toDefault);
    void ShowStunFields();
    void ShowRegExpiration();
    void ArrangeControls();

protected:
    BOOL OnInitDialog() override;

private:
    void OnRemoteBookChanged();
    void ShowRow(int id, bool show);

    int rtpRangeShown = 0;
    int rtcpRangeShown = 0;
};
