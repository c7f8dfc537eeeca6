/*
 * Parses the reply with tinyxml2 and reads one name from the first entry, giving an empty string
 * when the feed or entry is missing.
 */
#include "sipengine/ReverseLookupFeed.h"

#include "foundation/TextHelpers.h"

#include <tinyxml2.h>

QString ReadAtomFeedName(const QByteArray& reply)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reply.constData(), std::size_t(reply.size())) != tinyxml2::XML_SUCCESS)
        return QString();
    const tinyxml2::XMLElement* feed = doc.FirstChildElement("feed");
    const tinyxml2::XMLElement* entry = feed ? feed->FirstChildElement("entry") : nullptr;
    if (!entry)
        return QString();
    const tinyxml2::XMLElement* name = entry->FirstChildElement("tel:name");
    // The title is used only when tel:name is absent; a tel:name without text does not fall back
    // to it.
    if (!name)
        name = entry->FirstChildElement("title");
    const char* text = name ? name->GetText() : nullptr;
    return AnsiToWide(text).trimmed();
}
