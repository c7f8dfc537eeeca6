// PDUs a CSTA switch sends, built the way its service encodes them: event
// reports, snapshot results, status answers, SystemStatus requests.
#pragma once

#include <QByteArray>

namespace cstatest {

// One BER element with a definite length.
inline QByteArray tlv(unsigned tag, const QByteArray& content)
{
    QByteArray out(1, char(tag));
    if (content.size() < 0x80) {
        out.append(char(content.size()));
    } else {
        out.append(char(0x81));
        out.append(char(content.size()));
    }
    return out + content;
}

inline QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A ConnectionID naming the device by its dialling number; callId holds the
// call identifier's octets.
inline QByteArray connection(const QByteArray& device, const QByteArray& callId = hex("0007"))
{
    return tlv(0x6B, tlv(0x80, callId) + tlv(0xA1, tlv(0x30, tlv(0x80, device))));
}

// The argument of an event report: cross reference, then the event of its
// class, whose first field is the connection of the device.
inline QByteArray eventArgument(unsigned eventClass, unsigned event, const QByteArray& device,
                                const QByteArray& callId = hex("0007"))
{
    return tlv(0x30, tlv(0x55, hex("01020304")) + tlv(eventClass, tlv(event, connection(device, callId))));
}

// ROSE Invoke (A1) with a one-octet or longer invoke id and operation.
inline QByteArray invoke(const QByteArray& invokeId, const QByteArray& operation, const QByteArray& argument)
{
    return tlv(0xA1, tlv(0x02, invokeId) + tlv(0x02, operation) + argument);
}

inline QByteArray eventReport(unsigned eventClass, unsigned event, const QByteArray& device)
{
    return invoke(hex("05"), hex("15"), eventArgument(eventClass, event, device));
}

// The data of a device snapshot: one call whose local connection state is
// state (0 null, 2 alerting, 3 connected, 4 hold).
inline QByteArray snapshotData(const QByteArray& device, int state)
{
    return tlv(0x30, tlv(0x76, tlv(0x30, connection(device) + tlv(0xA0, tlv(0x4E, QByteArray(1, char(state)))))));
}

// ROSE ReturnResult (A2) of an operation.
inline QByteArray result(const QByteArray& invokeId, const QByteArray& operation, const QByteArray& data)
{
    return tlv(0xA2, tlv(0x02, invokeId) + tlv(0x30, tlv(0x02, operation) + data));
}

inline QByteArray snapshotResult(const QByteArray& invokeId, const QByteArray& device, int state)
{
    return result(invokeId, hex("4A"), snapshotData(device, state));
}

inline QByteArray statusAnswer(const QByteArray& invokeId, bool busy)
{
    return result(invokeId, hex("0134"), tlv(0x30, tlv(0x01, QByteArray(1, busy ? char(0xFF) : char(0)))));
}

} // namespace cstatest
