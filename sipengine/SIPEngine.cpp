/*
 * Holds the global engine object and its small helpers: handle lookup, keypad tones and the
 * outbound prefix. sendDtmf reaches the SDK through the line's account and handleOf, where 0
 * stands for no instance.
 */
#include "sipengine/SIPEngine.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "platform/NetworkInterfaces.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPStack.h"

#include <algorithm>
#include <regex>

SIPEngine sipEngine;

SIPEngine::SIPEngine() : resolveHost(ResolveIpv4All)
{
    // No status has been sent yet; -1 makes the first comparison in applyOperatorStatus differ.
    std::fill(std::begin(m_appliedStatus), std::end(m_appliedStatus), -1);
}

SIPEngine::~SIPEngine() { m_lookups.stop(std::chrono::milliseconds(0)); }

int SIPEngine::handleOf(int account) const
{
    if (account < 0 || account >= MAX_ACCOUNTS)
        return 0;
    return handles[account];
}

void SIPEngine::sendDtmf(int line, char key)
{
    if (AppSettings.DTMFMode == 0)
        return;
    engineHost().stopTone(EngineTone::Busy);
    engineHost().stopTone(EngineTone::Ringback);
    // The code is the digit itself, so '7' gives 7 and '0' keeps this initial value; '*' gives 10
    // and '#' gives 11.
    int code = 0;
    if (key >= '1' && key <= '9')
        code = key - '0';
    else if (key == '*')
        code = 10;
    else if (key == '#')
        code = 11;
    if (!isLineIndex(line))
        return;
    const SIPLine& l = sipLines[line];
    if (l.state != LINE_ALERT_OUT && l.state != LINE_CONNECT)
        return;
    const int handle = handleOf(l.account);
    if (handle == 0) {
        AppLog("sendDtmf", "No SDK instance for the line's account");
        return;
    }
    if (PortSIP_sendDtmf(handle, l.sessionId, DTMF_RFC2833, code, 160, true) != 0)
        AppLog("sendDtmf", "PortSIP_sendDtmf failed");
}

void SIPEngine::applyDialPrefix(QString& number) const
{
    if (AppSettings.PrefixEnabled == 0)
        return;
    const std::string text = number.toUtf8().toStdString();
    try {
        const std::regex pattern(AppSettings.PrefixRegExp.toUtf8().toStdString(), std::regex::ECMAScript);
        // The whole number has to match: with pattern [0-9]{3} and prefix 9, 123 stays as it is,
        // while 5551234 becomes 95551234.
        if (std::regex_match(text, pattern))
            return;
    } catch (const std::regex_error&) {
        // A pattern that does not compile matches nothing: the prefix applies.
        AppLog("applyDialPrefix", "PrefixRegExp is not a valid regular expression");
    }
    number = AppSettings.PrefixOutbound + number;
}
