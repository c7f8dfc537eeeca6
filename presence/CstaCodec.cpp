/*
 * Builds and reads the BER elements of the CSTA exchange and keeps no state between calls. On the
 * way out, tlv nests content from the inside outwards, so each length is known when its element is
 * wrapped. On the way in, readTlv checks one element against the end of its parent, children lists
 * a whole level, and parse sorts the PDU by its outer tag and cuts out the octets behind the
 * operation code. Those octets are what eventLampState, snapshotLampState and statusQueryAnswer
 * expect; given a whole PDU, they would meet the wrong outer tag and give up.
 */
#include "presence/CstaCodec.h"

#include "foundation/BlfTypes.h"

#include <vector>

namespace {

// One element: its tag (constructed bit included; a multi-octet tag as its
// octets most significant first), where its value starts and how long it is.
struct Tlv {
    // Offsets count from the start of the whole buffer, not from the parent, so nested elements
    // are read from the same array without adjustment. end() is one past the last value octet.
    int tag = 0;
    int value = 0;
    int length = 0;
    int end() const { return value + length; }
};

// Reads the element at pos, which must end by end; false when it does not
// (or uses a form the switch's PDUs never need: indefinite length, a length
// above 65535).
bool readTlv(const QByteArray& b, int pos, int end, Tlv& t)
{
    if (end > b.size() || pos >= end)
        return false;
    const auto at = [&](int i) { return uint8_t(b[i]); };
    int tag = at(pos++);
    // Low five bits all set announce further tag octets, each with its top bit set except the
    // last: 7F 22 becomes 0x7F22. At most three may follow, so the tag fits the four octets of an
    // int.
    if ((tag & 0x1F) == 0x1F) {
        for (int n = 0;; ++n) {
            if (pos >= end || n == 3)
                return false;
            const int octet = at(pos++);
            tag = (tag << 8) | octet;
            if (!(octet & 0x80))
                break;
        }
    }
    if (pos >= end)
        return false;
    int length = at(pos++);
    // The long form gives the number of length octets first: 82 01 2C means 300. A bare 80, the
    // indefinite form, yields zero octets and is refused here.
    if (length & 0x80) {
        const int octets = length & 0x7F;
        if (octets < 1 || octets > 2 || pos + octets > end)
            return false;
        length = 0;
        for (int i = 0; i < octets; ++i)
            length = (length << 8) | at(pos++);
    }
    // This check lets later code index the value without testing the buffer again. A zero length
    // passes, and value may then equal end, so callers must check the length before they read an
    // octet.
    if (length > end - pos)
        return false;
    t.tag = tag;
    t.value = pos;
    t.length = length;
    return true;
}

// The children of a constructed element, in order; false when one of them
// does not fit.
bool children(const QByteArray& b, const Tlv& parent, std::vector<Tlv>& out)
{
    out.clear();
    // An element takes at least two octets, tag and length, so pos moves forward on each round. An
    // empty parent gives true with an empty list; callers therefore test the size before they
    // index.
    for (int pos = parent.value; pos < parent.end();) {
        Tlv t;
        if (!readTlv(b, pos, parent.end(), t))
            return false;
        out.push_back(t);
        pos = t.end();
    }
    return true;
}

// A non-negative INTEGER of at most 8 octets; -1 otherwise.
int64_t integerValue(const QByteArray& b, const Tlv& t)
{
    // A set top bit in the first octet means a negative number in BER, which is refused, so -1 can
    // stand for "no usable value" without clashing with a real one.
    if (t.length < 1 || t.length > 8 || (uint8_t(b[t.value]) & 0x80))
        return -1;
    int64_t v = 0;
    for (int i = 0; i < t.length; ++i)
        v = (v << 8) | uint8_t(b[t.value + i]);
    return v;
}

// Uses the shortest length form: 5 octets give 05, 200 give 81 C8, 300 give 82 01 2C. The tag is a
// single octet, and two length octets can express no more than 65535.
QByteArray tlv(uint8_t tag, const QByteArray& content)
{
    QByteArray out(1, char(tag));
    const qsizetype n = content.size();
    if (n < 0x80) {
        out.append(char(n));
    } else if (n < 0x100) {
        out.append(char(0x81));
        out.append(char(n));
    } else {
        out.append(char(0x82));
        out.append(char((n >> 8) & 0xFF));
        out.append(char(n & 0xFF));
    }
    return out + content;
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

QByteArray cut(const QByteArray& text) { return text.left(CstaCodec::kTextMax); }

// DeviceID SEQUENCE holding the extension as dialling digits.
QByteArray deviceId(const QByteArray& extension) { return tlv(0x30, tlv(0x80, cut(extension))); }

// A ROSE Invoke of operation with argument.
QByteArray invoke(int64_t invokeId, int operation, const QByteArray& argument)
{
    return tlv(0xA1, tlv(0x02, CstaCodec::positiveInteger(invokeId)) + tlv(0x02, CstaCodec::positiveInteger(operation)) +
                             argument);
}

// The device identifier inside a ConnectionID: its deviceID [1] holds a
// DeviceID SEQUENCE whose dialling number [0] is the identifier, or a
// dynamic identifier [APPLICATION 3].
bool connectionDevice(const QByteArray& b, const Tlv& connection, QByteArray& device)
{
    std::vector<Tlv> parts;
    if (!children(b, connection, parts))
        return false;
    for (const Tlv& p : parts) {
        // The first A1 part decides: if its content is neither of the two accepted forms, or its
        // identifier is empty or too long, the search ends with false instead of trying later
        // parts. The device is written only on success.
        if (p.tag != 0xA1)
            continue;
        Tlv inner;
        if (!readTlv(b, p.value, p.end(), inner))
            return false;
        Tlv id = inner;
        if (inner.tag == 0x30 && !readTlv(b, inner.value, inner.end(), id))
            return false;
        if (!((inner.tag == 0x30 && id.tag == 0x80) || inner.tag == 0x43))
            return false;
        if (id.length < 1 || id.length > CstaCodec::kDeviceIdMax)
            return false;
        device = b.mid(id.value, id.length);
        return true;
    }
    return false;
}

} // namespace

QByteArray CstaCodec::positiveInteger(int64_t value)
{
    if (value < 0)
        value = 0;
    // The loop runs at least once, so 0 still yields one octet. 308 gives 01 34; 211 gives D3,
    // whose top bit is set, so a zero goes in front: 00 D3.
    QByteArray out;
    do {
        out.prepend(char(value & 0xFF));
        value >>= 8;
    } while (value > 0);
    if (uint8_t(out[0]) & 0x80)
        out.prepend('\0');
    return out;
}

// With a 4-octet login and a 6-octet password, the context takes 9 octets, so credentialsAt is 2 +
// 9 + 10 = 21. The length is 4 + 2 + 6 = 12, as the range also spans the password's own tag and
// length. The fixed counts hold only while each enclosing length fits one octet, which the
// 15-octet cut of both texts ensures.
QByteArray CstaCodec::associate(bool authenticate, const QByteArray& login, const QByteArray& password,
                                int* credentialsAt, int* credentialsLength)
{
    const QByteArray context = tlv(0xA1, hex("06052B0C00815A"));
    QByteArray body = context;
    if (authenticate) {
        const QByteArray l = cut(login);
        const QByteArray p = cut(password);
        const QByteArray values = tlv(0x04, l) + tlv(0x04, p);
        const QByteArray auth = tlv(0xAC, tlv(0xA2, tlv(0xA0, tlv(0xA0, values))));
        // Tag and length octets of AC, A2, A0, A0, then the first OCTET
        // STRING's tag and length: 10 octets before the login.
        if (credentialsAt)
            *credentialsAt = 2 + int(context.size()) + 10;
        if (credentialsLength)
            *credentialsLength = int(values.size()) - 2;
        body += auth;
        // BE 0B announces 11 octets; the hex text supplies ten of them and the appended zero is
        // the last.
        body += hex("BE0B2809A007A00503030010") + QByteArray(1, '\0');
    } else {
        body += hex("BE0B2809A007A00503030008") + QByteArray(1, '\0');
    }
    return tlv(0x60, body);
}

QByteArray CstaCodec::release() { return hex("6203800100"); }

QByteArray CstaCodec::monitorStart(int64_t invokeId, const QByteArray& extension)
{
    // The filter carries its own length octets, which tlv does not compute. Adding or removing an
    // octet here means adjusting them by hand.
    const QByteArray filter = hex("A024800406000000860203008702060088"
                                  "0305D400890302001883020500850201008402"
                                  "0700");
    return invoke(invokeId, kMonitorStart, tlv(0x30, deviceId(extension) + filter));
}

QByteArray CstaCodec::snapshotDevice(int64_t invokeId, const QByteArray& extension)
{
    return invoke(invokeId, kSnapshotDevice, tlv(0x30, deviceId(extension)));
}

QByteArray CstaCodec::statusQuery(int64_t invokeId, const QByteArray& extension)
{
    return invoke(invokeId, kStatusQuery, tlv(0x30, deviceId(extension)));
}

QByteArray CstaCodec::systemStatusResult(const QByteArray& invokeIdOctets)
{
    return tlv(0xA2, tlv(0x02, invokeIdOctets) + hex("3006020200D30500"));
}

CstaCodec::Pdu CstaCodec::parse(const QByteArray& pdu)
{
    Pdu out;
    Tlv top;
    if (!readTlv(pdu, 0, int(pdu.size()), top))
        return out;
    // Kind starts as Malformed, so an early return below reports just that. Octets after the top
    // element are ignored.
    switch (top.tag) {
    case 0x61:
        out.kind = Kind::AssociateResponse;
        return out;
    case 0x63:
        out.kind = Kind::ReleaseResponse;
        return out;
    case 0xA1:
    case 0xA2:
        break;
    default:
        out.kind = Kind::Other;
        return out;
    }
    std::vector<Tlv> parts;
    if (!children(pdu, top, parts) || parts.empty() || parts[0].tag != 0x02 || parts[0].length < 1)
        return out;
    const Tlv& id = parts[0];
    if (id.length > kInvokeIdMax)
        return out;
    out.invokeIdOctets = pdu.mid(id.value, id.length);
    // An id of 9 to 12 octets leaves invokeId at -1, but its octets are kept, so
    // systemStatusResult can still echo it exactly.
    out.invokeId = integerValue(pdu, id);
    if (top.tag == 0xA1) {
        size_t next = 1;
        if (next < parts.size() && parts[next].tag == 0x80) // linked id
            ++next;
        if (next >= parts.size() || parts[next].tag != 0x02)
            return out;
        const int64_t op = integerValue(pdu, parts[next]);
        // The bound is tested before the value is narrowed to int.
        if (op < 0 || op > 0xFFFF)
            return out;
        out.kind = Kind::Invoke;
        out.operation = int(op);
        out.data = pdu.mid(parts[next].end(), top.end() - parts[next].end());
        return out;
    }
    // ReturnResult: the invoke id, then (when there is a result) a SEQUENCE
    // of the operation code and the result.
    out.kind = Kind::Result;
    // A result without a SEQUENCE is still a valid Result: operation stays -1 and data stays
    // empty, so the invoke id is all a caller has to match it by.
    if (parts.size() < 2 || parts[1].tag != 0x30)
        return out;
    Tlv op;
    if (!readTlv(pdu, parts[1].value, parts[1].end(), op) || op.tag != 0x02) {
        out.kind = Kind::Malformed;
        return out;
    }
    const int64_t code = integerValue(pdu, op);
    if (code < 0 || code > 0xFFFF) {
        out.kind = Kind::Malformed;
        return out;
    }
    out.operation = int(code);
    out.data = pdu.mid(op.end(), parts[1].end() - op.end());
    return out;
}

int CstaCodec::eventLampState(const QByteArray& argument, QByteArray& device)
{
    device.clear();
    Tlv top;
    std::vector<Tlv> parts;
    if (!readTlv(argument, 0, int(argument.size()), top) || top.tag != 0x30 || !children(argument, top, parts) ||
        parts.size() < 2)
        return -1;
    // The cross-reference identifier, then the event class: only
    // call-control events change a lamp.
    const Tlv& eventClass = parts[1];
    if (eventClass.tag != 0xA0)
        return -1;
    Tlv event;
    if (!readTlv(argument, eventClass.value, eventClass.end(), event))
        return -1;
    // The event's tag alone picks the state: A1 and A3 free the lamp, A4 makes it ring, and A0, A2
    // and A5 to B1 show it connected. Another tag returns -1 before the fields are read.
    int state = -1;
    if (event.tag == 0xA1 || event.tag == 0xA3)
        state = BLF_READY;
    else if (event.tag == 0xA4)
        state = BLF_ALERT;
    else if (event.tag == 0xA0 || event.tag == 0xA2 || (event.tag >= 0xA5 && event.tag <= 0xB1))
        state = BLF_CONNECT;
    if (state < 0)
        return -1;
    std::vector<Tlv> fields;
    if (!children(argument, event, fields))
        return -1;
    // Only the first 6B field is tried for the device. If it cannot be read, the state is dropped
    // too, because a state without its device cannot be assigned to a lamp.
    for (const Tlv& f : fields)
        if (f.tag == 0x6B)
            return connectionDevice(argument, f, device) ? state : -1;
    return -1;
}

int CstaCodec::snapshotLampState(const QByteArray& data, QByteArray& device)
{
    device.clear();
    // Descends through the first element of each level, so later calls in the list are not looked
    // at. An empty list fails the third read and also gives -1.
    Tlv top, list, info;
    if (!readTlv(data, 0, int(data.size()), top) || top.tag != 0x30 ||
        !readTlv(data, top.value, top.end(), list) || list.tag != 0x76 ||
        !readTlv(data, list.value, list.end(), info) || info.tag != 0x30)
        return -1;
    std::vector<Tlv> fields;
    if (!children(data, info, fields) || fields.size() < 2 || fields[0].tag != 0x6B ||
        !connectionDevice(data, fields[0], device))
        return -1;
    Tlv callState, local;
    callState = fields[1];
    if (callState.tag != 0xA0 || !readTlv(data, callState.value, callState.end(), local) || local.tag != 0x4E ||
        local.length != 1) {
        // connectionDevice has already filled the device by now; clearing it keeps -1 paired with
        // an empty identifier.
        device.clear();
        return -1;
    }
    switch (uint8_t(data[local.value])) {
    case 0:
        return BLF_READY;
    case 2:
        return BLF_ALERT;
    default:
        return BLF_CONNECT;
    }
}

bool CstaCodec::statusQueryAnswer(const QByteArray& result, bool& busy)
{
    Tlv top;
    if (!readTlv(result, 0, int(result.size()), top))
        return false;
    // The boolean may stand alone or come first in a SEQUENCE: 01 01 FF and 30 03 01 01 FF both
    // give busy. On false, busy keeps the caller's value.
    Tlv value = top;
    if (top.tag == 0x30 && !readTlv(result, top.value, top.end(), value))
        return false;
    if (value.tag != 0x01 || value.length != 1)
        return false;
    busy = result[value.value] != 0;
    return true;
}
