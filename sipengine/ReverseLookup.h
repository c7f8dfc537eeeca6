// The web lookup of a caller's name: an HTTP GET of the directory service
// (YP_Search_URL, the number URL-encoded, "&key=" and YP_Search_KEY) whose
// Atom feed names the caller. It blocks for at most the engine's lookup
// time-out, so it runs on the lookup worker, never on the user-interface
// thread.
#pragma once

#include <QString>

// The longest a lookup's request may take, whatever the engine allows.
constexpr int kMaxReverseLookupMs = 2000;
// The part of a reply that is read; the rest is dropped.
constexpr int kReverseLookupReplyBytes = 8191;

// The name the service gives for the number of the call on a line (-1: no
// line); empty when the request fails or the reply names nobody.
QString reverseLookupName(int line, const QString& number);

// The request's address: the service's address, the number URL-encoded,
// then "&key=" and the key.
QString ReverseLookupUrl(const QString& serviceUrl, const QString& number, const QString& key);
