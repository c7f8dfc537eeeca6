// The browser tab's decision on a navigation to a "tel:" address: whether the
// number behind it is dialled, and which number. Only a link the operator
// clicked in the page itself (not in a frame, not reached by a redirect, a
// form or a script) is dialled, and only when its number contains a match of
// the BrowserRegExp pattern and passes the engine's number check.
#pragma once

#include "platform/WebBrowserControl.h"

#include <QString>
#include <QUrl>

#include <string>

struct TelLinkDecision {
    bool isTel = false; // the address begins with "tel:"
    bool dial = false;  // the number is to be dialled
    QString number;     // what is dialled: the number as the engine's check left it
    QString refusal;    // why a "tel:" address is not dialled (empty when it is, or when no pattern matched)
};

// pattern: the BrowserRegExp setting's bytes (ECMAScript syntax, searched
// anywhere in the number).
TelLinkDecision DecideTelLink(const QUrl& url, WebNavigationKind kind, bool mainFrame, const std::string& pattern);
