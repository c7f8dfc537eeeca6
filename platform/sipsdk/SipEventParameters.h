// The callback parameters of one SDK event as plain fields: what the SDK hands
// to the callback object (and what a test backend can build itself).
#pragma once

#include <string>

#include "platform/sipsdk/PortSIP.h"

// Holds one event's values by name so that code building an event can set the fields directly,
// while readers get them through the getters of PortSIP::CallbackParameters. A field left unset
// keeps its default, and the getters return the fields unchanged.
class SipEventParameters : public PortSIP::CallbackParameters {
public:
    int eventType = PortSIP::SIP_UNKNOWN;
    // Stays -1 until an event sets it, so 0 is not mistaken for an unset session.
    int sessionId = -1;
    std::string callerDisplayName;
    std::string caller;
    std::string callee;
    bool existsEarlyMedia = false;
    bool existsAudio = false;
    std::string signaling;
    int statusCode = 0;
    std::string statusText;
    std::string referTo;
    // Starts at -1 because 0 could be the digit 0.
    int dtmfTone = -1;
    std::string messageText;
    std::string contentType;

    int getEventType() const override { return eventType; }
    int getSessionId() const override { return sessionId; }
    // The text getters return pointers into this object's strings: never null, "" when empty, and
    // valid only until the string changes or the object is destroyed.
    const char* getCallerDisplayName() const override { return callerDisplayName.c_str(); }
    const char* getCaller() const override { return caller.c_str(); }
    const char* getCallee() const override { return callee.c_str(); }
    bool getExistsEarlyMedia() const override { return existsEarlyMedia; }
    bool getExistsAudio() const override { return existsAudio; }
    const char* getSignaling() const override { return signaling.c_str(); }
    int getStatusCode() const override { return statusCode; }
    const char* getStatusText() const override { return statusText.c_str(); }
    const char* getReferTo() const override { return referTo.c_str(); }
    int getDtmfTone() const override { return dtmfTone; }
    const char* getMessageText() const override { return messageText.c_str(); }
    const char* getContentType() const override { return contentType.c_str(); }
};
