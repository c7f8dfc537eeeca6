// One HTTP GET over the HTTP library, for the downloads of the console (the
// provisioning file, the web lookup of callers' names): http and https only,
// bounded in time and size, cancellable, the body taken into memory.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

struct HttpGetRequest {
    QString url;
    // Used when both are given: over https with any scheme the server asks
    // for, over plain http with digest only (a password never travels
    // readable).
    QString user;
    QString password;
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
    qint64 maxBytes = 1024 * 1024;
    // Beyond maxBytes: false fails the transfer at once; true keeps the first
    // maxBytes and reads the rest away.
    bool cutAtMaxBytes = false;
    bool followRedirects = false;
    // Ends the transfer once set; may be null.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpGetReply {
    // The transfer ran to its end (whatever the status).
    bool transferred = false;
    // The HTTP status of the last answer, 0 when none came.
    long status = 0;
    QByteArray body;
    // The body was larger than maxBytes.
    bool tooLarge = false;
    // Why the transfer did not run to its end (never holds the credentials).
    QString error;
    // The address was not http or https: nothing was sent.
    bool refusedScheme = false;
};

HttpGetReply HttpGet(const HttpGetRequest& request);

// Percent-encodes text (its ANSI bytes; only letters, digits and "-._~"
// kept) for a query parameter.
QString UrlEncoded(const QString& text);
