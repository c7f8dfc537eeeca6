// The decision on a "tel:" address as a table: how the navigation came about,
// where, the pattern (ECMAScript, found anywhere in the number) and the
// engine's number check.
#include "contacts/BrowserTelLink.h"
#include "foundation/AppSettings.h"

#include <gtest/gtest.h>

namespace {

struct TelCase {
    const char* address;
    WebNavigationKind kind;
    bool mainFrame;
    const char* pattern;
    bool isTel;
    const char* dialled; // null: nothing dialled
};

TEST(BrowserTelLink, OnlyAClickedMatchingNumberThatPassesTheCheckIsDialled)
{
    AppSettings = AppSettingsRecord();
    const auto click = WebNavigationKind::LinkClicked;
    const TelCase cases[] = {
        {"tel:0441234567", click, true, "0\\d{9}", true, "0441234567"},
        // A match anywhere in the number is enough.
        {"tel:+41 44 123 45 67", click, true, "44", true, "0041441234567"},
        {"tel:044%20123%2045%2067", click, true, "^044 123", true, "0441234567"},
        {"tel:0441234567", click, true, "", true, "0441234567"},
        // Not the operator's click in the page itself.
        {"tel:0441234567", click, false, "0", true, nullptr},
        {"tel:0441234567", WebNavigationKind::Redirect, true, "0", true, nullptr},
        {"tel:0441234567", WebNavigationKind::Other, true, "0", true, nullptr},
        {"tel:0441234567", WebNavigationKind::Typed, true, "0", true, nullptr},
        {"tel:0441234567", WebNavigationKind::FormSubmitted, true, "0", true, nullptr},
        // No match, or no valid pattern.
        {"tel:12", click, true, "0\\d{9}", true, nullptr},
        {"tel:0441234567", click, true, "(", true, nullptr},
        {"tel:0441234567", click, true, "[", true, nullptr},
        // Quotes and backslashes are pattern text.
        {"tel:\"123\"", click, true, "\"\\d+\"", true, "123"},
        // Nothing dialable, or longer than the dial buffer holds.
        {"tel:%3Cscript%3E", click, true, "", true, nullptr},
        {"tel:sip:x@evil", click, true, "", true, nullptr},
        {"tel:012345678901234567890", click, true, "", true, nullptr},
        {"tel:01234567890123456789", click, true, "", true, "01234567890123456789"},
        // Other addresses are none of the tab's business here.
        {"http://example.invalid/tel:0441234567", click, true, "", false, nullptr},
        {"about:blank", click, true, "", false, nullptr},
    };
    for (const TelCase& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.pattern);
        const TelLinkDecision d = DecideTelLink(QUrl(QString::fromUtf8(c.address)), c.kind, c.mainFrame, c.pattern);
        EXPECT_EQ(d.isTel, c.isTel);
        EXPECT_EQ(d.dial, c.dialled != nullptr);
        if (c.dialled) {
            EXPECT_EQ(d.number, QString::fromUtf8(c.dialled));
        }
    }
}

} // namespace
