// The Advanced page: its defaults, the port checks (a bad value keeps the
// page open with a message and writes nothing), and a save that stores every
// key, the passwords scrambled.
#include "ConfigTestSupport.h"

#include "configdlg/CConfigPWD.h"
#include "configdlg/Cnetwork.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ProcessRules.h"
#include "foundation/TranslatedTexts.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Drives the page through its control IDs and command messages, as a user's clicks would. The
// casts give null for a missing ID or another widget type, and the tests use the result unchecked,
// so an ID must be asked for with its right type.
class NetworkPageTest : public ConfigTest {
protected:
    QComboBox* combo(Cnetwork& page, int id) { return qobject_cast<QComboBox*>(page.GetDlgItem(id)); }
    QLineEdit* edit(Cnetwork& page, int id) { return qobject_cast<QLineEdit*>(page.GetDlgItem(id)); }
    void click(Cnetwork& page, int id) { page.SendMessage(WM_COMMAND, id, 0); }
};

} // namespace

TEST_F(NetworkPageTest, BuiltInValuesShowAsDocumented)
{
    // Replacing the whole structure makes the expected values independent of what the test
    // database holds.
    AppSettings = BuiltInSettings();
    Cnetwork page;
    page.Create();
    EXPECT_EQ(combo(page, Cnetwork::IDC_TRANSPORT)->currentText(), "UDP");
    EXPECT_EQ(combo(page, Cnetwork::IDC_DNS_MODE)->currentText(), "Standard");
    EXPECT_EQ(combo(page, Cnetwork::IDC_DTMF_MODE)->currentText(), "RFC2833");
    EXPECT_EQ(combo(page, Cnetwork::IDC_SRTP_MODE)->currentIndex(), 0);
    EXPECT_FALSE(page.IsOn(Cnetwork::IDC_RTP));
    // isHidden reads the control's own flag. isVisible would also be false whenever the page
    // itself is not on screen, and so would prove nothing here.
    EXPECT_TRUE(page.GetDlgItem(Cnetwork::IDC_RTP_FROM)->isHidden());
    EXPECT_TRUE(page.IsOn(Cnetwork::IDC_REG_EXPIRATION));
    EXPECT_EQ(edit(page, Cnetwork::IDC_REG_SECONDS)->text(), "3600");
    EXPECT_TRUE(page.IsOn(Cnetwork::IDC_KEEPALIVE));
    EXPECT_EQ(edit(page, Cnetwork::IDC_KEEPALIVE_TIMER)->text(), "20");
    EXPECT_TRUE(page.GetDlgItem(Cnetwork::IDC_STUN_SERVER)->isHidden());
    EXPECT_EQ(combo(page, Cnetwork::IDC_LOG_LEVEL)->currentText(), "0 - " + TranslatedTexts.t_account_log_none);
    EXPECT_EQ(combo(page, Cnetwork::IDC_AM_MODE)->currentText(), TranslatedTexts.t_am_disabled);
    EXPECT_EQ(edit(page, Cnetwork::IDC_PASSWORD)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit(page, Cnetwork::IDC_AP_PASSWORD)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.GetDlgItemText(Cnetwork::IDC_AP_URL_LABEL),
              TranslatedTexts.t_server_url + ": (UID: " + QString::fromLatin1(machineId) + ".cfg)");

    // Switching the range on fills in suggested ports, which the next checks read from the fields.
    click(page, Cnetwork::IDC_RTP);
    EXPECT_EQ(edit(page, Cnetwork::IDC_RTP_FROM)->text(), "10000");
    EXPECT_EQ(edit(page, Cnetwork::IDC_RTP_TO)->text(), "20000");
    click(page, Cnetwork::IDC_RTCP);
    EXPECT_EQ(edit(page, Cnetwork::IDC_RTCP_FROM)->text(), "5005");
    EXPECT_EQ(AppSettings.RTPPortMin, -1) << "suggested values stay in the fields until the save";
}

TEST_F(NetworkPageTest, PortChecksKeepThePageUnsaved)
{
    // savedMin and savedMax are compared just for valid cases; the zeros in the refused ones are
    // fillers. A saved -1 means that the range is off.
    struct Case {
        const char* from;
        const char* to;
        bool stun;
        const char* stunPort;
        bool valid;
        int savedMin, savedMax;
    };
    // The range includes both ends, so 5000 to 5000 is a valid range of one port, while 20000 to
    // 10000 is refused. The cases run in order on one database, so a saved range is what the next
    // page opens with.
    const Case cases[] = {
        {"10000", "20000", false, "", true, 10000, 20000},
        {"20000", "10000", false, "", false, 0, 0},  // from above to
        {"10000", "70000", false, "", false, 0, 0},  // above 65535
        {"", "20000", false, "", true, -1, -1},      // an empty end turns the range off
        {"5000", "5000", false, "", true, 5000, 5000},
        {"10000", "20000", true, "0", false, 0, 0},  // STUN on with no port
        {"10000", "20000", true, "3478", true, 10000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to + " stun " + c.stunPort);
        // Loads the settings as the previous case left them in the database, so that the new page
        // starts from stored values and not from leftovers in memory.
        reload();
        boxes.clear();
        Cnetwork page;
        page.Create();
        // A click toggles, so it is sent just when the switch is off. After the first case has
        // saved 10000 to 20000, the second page opens with the range on, and a blind click would
        // turn it off.
        if (!page.IsOn(Cnetwork::IDC_RTP))
            click(page, Cnetwork::IDC_RTP);
        // The ports are set after the click, because switching the range on writes its suggested
        // values into these fields.
        edit(page, Cnetwork::IDC_RTP_FROM)->setText(c.from);
        edit(page, Cnetwork::IDC_RTP_TO)->setText(c.to);
        if (c.stun) {
            if (!page.IsOn(Cnetwork::IDC_STUN))
                click(page, Cnetwork::IDC_STUN);
            edit(page, Cnetwork::IDC_STUN_PORT)->setText(c.stunPort);
        }
        // Read right before OK, this is what a refused save must leave alone. In the second case
        // it is 10000 from the first save, so a wrongly stored 20000 would show.
        const QString before = setting("RTPPortMin");
        page.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(page.LastSaveSucceeded(), c.valid);
        if (c.valid) {
            EXPECT_EQ(setting("RTPPortMin"), QString::number(c.savedMin));
            EXPECT_EQ(setting("RTPPortMax"), QString::number(c.savedMax));
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            EXPECT_EQ(setting("RTPPortMin"), before);
            // A refused save gives exactly one message; boxes was cleared at the start of the
            // case, so earlier messages do not count.
            EXPECT_EQ(boxes.size(), 1);
        }
    }
}

TEST_F(NetworkPageTest, SaveStoresEveryKeyWithScrambledPasswords)
{
    Cnetwork page;
    page.Create();
    combo(page, Cnetwork::IDC_TRANSPORT)->setCurrentIndex(1);
    combo(page, Cnetwork::IDC_LOG_LEVEL)->setCurrentIndex(3);
    // The click turns the keep-alive off only because the loaded settings have it on.
    click(page, Cnetwork::IDC_KEEPALIVE); // off
    EXPECT_EQ(AppSettings.SIPKeepAliveTimer, 0) << "the keep-alive changes memory at the click";
    edit(page, Cnetwork::IDC_PASSWORD)->setText("Admin1");
    // Changing the index makes the page react as to a user's choice, which brings up the LDAP
    // fields filled in below.
    combo(page, Cnetwork::IDC_REMOTE_BOOK)->setCurrentIndex(1);
    EXPECT_FALSE(page.GetDlgItem(Cnetwork::IDC_LDAP_SERVER)->isHidden());
    edit(page, Cnetwork::IDC_LDAP_PORT)->setText("389");
    edit(page, Cnetwork::IDC_LDAP_PASSWORD)->setText("ldapPw");
    edit(page, Cnetwork::IDC_AP_PASSWORD)->setText("apPw");
    // Taken before the save, to prove afterwards that the new transport reached the database but
    // not the running settings.
    const int transportBefore = AppSettings.TransportType;
    page.SendMessage(WM_COMMAND, IDOK, 0);
    // The checks below make sense only after a successful save, so a failure stops the test here
    // and prints the log.
    ASSERT_TRUE(page.LastSaveSucceeded()) << logs.join('\n').toStdString();

    EXPECT_EQ(setting("TransportType"), "1");
    EXPECT_EQ(AppSettings.TransportType, transportBefore) << "the transport takes effect at the next start";
    // The position in the list is not the stored number: the entry at index 3 is saved as level 2.
    EXPECT_EQ(setting("SIPLogLevel"), "2");
    EXPECT_EQ(setting("SIPKeepAliveTimer"), "0");
    EXPECT_EQ(setting("RemoteAddrBookMethod"), "1");
    EXPECT_EQ(setting("RemoteAddrBookPort"), "389");
    QString scrambled = "Admin1";
    CSQLiteDB::scramble(scrambled);
    // Scrambling the same text again gives the same result, so this password can be compared in
    // its stored form. The other two are checked by reading them back.
    EXPECT_EQ(setting("Password"), scrambled);
    EXPECT_EQ(adminPassword, "Admin1");
    // Each key is tested for both clear texts, so a value saved under the wrong key in clear would
    // be found too.
    for (const char* key : {"RemoteAddrBookPassword", "AP_Password"}) {
        const QString stored = setting(key);
        EXPECT_FALSE(stored.contains("ldapPw") || stored.contains("apPw")) << key;
        EXPECT_FALSE(stored.isEmpty()) << key;
    }
    EXPECT_EQ(SecretFromStored(setting("RemoteAddrBookPassword")), "ldapPw");
    // Without the reload the next check could pass on the value that the save left in memory.
    reload();
    EXPECT_EQ(AppSettings.AP_Password, "apPw") << "the load reads the stored form back";
    const QString all = logs.join('\n');
    EXPECT_FALSE(all.contains("Admin1") || all.contains("ldapPw") || all.contains("apPw"));
}
