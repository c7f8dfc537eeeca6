// The reader of the web lookup's Atom feed on arbitrary replies of up to the
// bytes a lookup keeps: a name, when one is found, is never longer than the
// reply and has no surrounding blanks.
#include "sipengine/ReverseLookup.h"
#include "sipengine/ReverseLookupFeed.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(kReverseLookupReplyBytes))
        size = kReverseLookupReplyBytes;
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = ReadAtomFeedName(reply);
    if (name.size() > reply.size() || name != name.trimmed())
        __builtin_trap();
    return 0;
}
