/*
 * Passes a navigation through a series of checks, cheapest first, and returns at the first one
 * that fails. The decision starts as "not a telephone link, do not dial" and is filled in on the
 * way, so dial is set only after the last check.
 */
#include "contacts/BrowserTelLink.h"

#include "contacts/ContactGlobals.h"
#include "foundation/TextHelpers.h"
#include "sipengine/CallControl.h"
#include "sipengine/CallControlNumber.h"

#include <regex>

TelLinkDecision DecideTelLink(const QUrl& url, WebNavigationKind kind, bool mainFrame, const std::string& pattern)
{
    TelLinkDecision d;
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!address.startsWith(QLatin1String("tel:")))
        return d;
    d.isTel = true;
    if (kind != WebNavigationKind::LinkClicked || !mainFrame) {
        d.refusal = QStringLiteral("Telephone link not followed by a click in the page");
        return d;
    }
    // The number as the page wrote it.
    const QString number = QUrl::fromPercentEncoding(address.mid(4).toUtf8());
    // Checked before the pattern runs, which bounds the text the expression has to search.
    if (number.size() > CallControlNumber::MaxFieldLength) {
        d.refusal = QStringLiteral("Telephone number too long");
        return d;
    }
    bool matched = false;
    try {
        // The search stays inside the try as well, because it can throw regex_error just as
        // building the expression can.
        const std::regex expression(pattern, std::regex::ECMAScript);
        matched = std::regex_search(WideToAnsi(number), expression);
    } catch (const std::regex_error&) {
        d.refusal = QStringLiteral("BrowserRegExp is not a valid regular expression");
        return d;
    }
    if (!matched)
        return d;
    QString checked = number;
    // The check may rewrite its argument, so the length test below applies to the number that will
    // be dialled.
    if (!normalizeNumber(checked, CALL_MODE_WEB)) {
        d.refusal = QStringLiteral("Telephone number refused");
        return d;
    }
    // The dial buffer holds what the contact list holds; a longer number is
    // refused rather than cut into another one.
    if (checked.size() > kContactNumberMax) {
        d.refusal = QStringLiteral("Telephone number too long");
        return d;
    }
    d.dial = true;
    d.number = checked;
    return d;
}
