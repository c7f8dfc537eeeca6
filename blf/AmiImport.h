// The import of extensions from a telephone system's manager interface: log
// in, list the dial-plan hints of the chosen contexts, look up a display name
// for each extension (stored caller name, then the SIP peer's, then the IAX2
// peer's), and merge the pairs into BlfConfigTable by extension. The exchange
// is finished before the table is touched: a failure changes nothing.
#pragma once

#include "blf/BlfCsvFile.h"

#include <QList>
#include <QString>

#include <functional>

struct AmiImportSource {
    QString server;
    QString port;     // decimal text; no default
    QString user;
    QString secret;
    QString contexts; // separated by ";"; empty: every hint
};

// One extension found and the name for it (empty when none was found).
struct BlfImportPair {
    QString ext;
    QString name;
};

// Longest extension and name taken from the peer.
constexpr int AmiExtensionMax = 19;

// The extensions of a hints listing in order of discovery, without repeats:
// from every line "<digits>@<context>..." whose context is one of contexts
// (all contexts when the list is empty). Lines of another form are skipped.
QList<QString> ParseAmiHints(const QList<QByteArray>& output, const QStringList& contexts);
// The contexts of the contexts text: pieces between ";" trimmed, up to the
// first empty one.
QStringList SplitAmiContexts(const QString& text);

// Runs the exchange; false (with error set) when the peer cannot be reached,
// refuses the login or does not answer an action whole. progress(position,
// maximum) follows the name look-ups.
bool FetchAmiExtensions(const AmiImportSource& source, QList<BlfImportPair>& pairs, QString* error,
                        const std::function<void(int, int)>& progress = {});

// Merges the pairs: a configured extension takes the name as its label (an
// empty name too), a new one is appended with the options while there is
// room; the last pair found is taken first.
void MergeAmiPairs(BlfConfigTableRecord& table, const QList<BlfImportPair>& pairs, const BlfImportOptions& options);
