// The reply of the web lookup of callers' names: an Atom feed whose first
// entry names the caller.
#pragma once

#include <QByteArray>
#include <QString>

// The caller's name in an Atom feed: the text of "tel:name" of the feed's
// first "entry", else of its "title", without surrounding blanks; empty when
// the reply is no well-formed feed or its entry names nobody.
QString ReadAtomFeedName(const QByteArray& reply);
