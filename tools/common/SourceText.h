// The line format shared by the generators' text sources: one entry a line,
// blank-separated words, "..." keeping blanks inside a word (key="two words"
// gives key=two words), '#' starting a comment line, attributes written as
// key=value.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One entry line: its words and its origin "file:line" for messages. Returns
// false (with *error set) to stop the reading.
using SourceEntry = std::function<bool(const QStringList& words, const QString& origin)>;

// Reads a text source and hands each entry line, in order, to `entry`
// (comments and blank lines left out). False with a message naming the file
// (and line) when the file is missing or unreadable, a quote is left open or
// `entry` refused a line. `what` names the source in the message of a missing
// file ("sound source", "theme source").
bool ForEachSourceLine(const QString& path, const QString& what, QString* error, const SourceEntry& entry);

// Splits a key=value word; false with a message naming the origin otherwise.
bool SplitAttribute(const QString& word, const QString& origin, QString* key, QString* value, QString* error);
