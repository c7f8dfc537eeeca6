// The CSTA wire format: the BER-encoded PDUs the client sends (association,
// release, monitoring requests, the SystemStatus answer) and the reading of
// what the switch sends. Pure functions over bytes; every reader stays within
// the bytes it is given and gives up on a structure it cannot follow.
#pragma once

#include <QByteArray>

#include <cstdint>

class CstaCodec {
public:
    // PDUs (without the two frame length bytes).
    // ACSE association request; with authenticate, the login and password
    // (ANSI text, each cut to 15 octets) ride in the calling authentication
    // value. credentialsAt/credentialsLength, when given, receive where the
    // credential octets lie in the PDU (for masking them in the traffic log).
    static QByteArray associate(bool authenticate, const QByteArray& login, const QByteArray& password,
                                int* credentialsAt = nullptr, int* credentialsLength = nullptr);
    static QByteArray release();
    static QByteArray monitorStart(int64_t invokeId, const QByteArray& extension);
    static QByteArray snapshotDevice(int64_t invokeId, const QByteArray& extension);
    static QByteArray statusQuery(int64_t invokeId, const QByteArray& extension);
    // The SystemStatus result echoing the switch's invoke id octets.
    static QByteArray systemStatusResult(const QByteArray& invokeIdOctets);
    // An INTEGER's content octets for a non-negative value: shortest form,
    // with a leading zero octet when the top bit would make it negative.
    static QByteArray positiveInteger(int64_t value);
    // Extension as sent: ANSI text cut to 15 octets.
    static constexpr int kTextMax = 15;

    // What a received PDU is.
    enum class Kind { Malformed, AssociateResponse, ReleaseResponse, Invoke, Result, Other };
    struct Pdu {
        Kind kind = Kind::Malformed;
        QByteArray invokeIdOctets; // as received (Invoke: at most 12)
        int64_t invokeId = -1;     // the same as a number (-1: not one)
        int operation = -1;
        QByteArray data;           // the argument or result after the operation code
    };
    static Pdu parse(const QByteArray& pdu);

    // Operations.
    static constexpr int kEventReport = 21;
    static constexpr int kMonitorStart = 71;
    static constexpr int kSnapshotDevice = 74;
    static constexpr int kSnapshotDeviceData = 77;
    static constexpr int kSystemStatus = 211;
    static constexpr int kStatusQuery = 308;

    // The lamp state an event report argument gives its device (BlfState),
    // -1 when it changes nothing; device gets the device identifier.
    static int eventLampState(const QByteArray& argument, QByteArray& device);
    // The lamp state of the first call in a snapshot of a device, -1 when
    // the data cannot be read.
    static int snapshotLampState(const QByteArray& data, QByteArray& device);
    // The boolean of an operation 308 result; false when there is none.
    static bool statusQueryAnswer(const QByteArray& result, bool& busy);

    // Most octets of an invoke id read from the switch, and of a device id.
    static constexpr int kInvokeIdMax = 12;
    static constexpr int kDeviceIdMax = 16;
};
