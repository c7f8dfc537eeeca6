// The command line of the generators: "--name value" pairs, an option given
// several times keeping every value in order.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class ToolOptions {
public:
    // Reads the arguments after the program name; false with a message for
    // an option outside `known` or one without a value.
    bool Read(const QStringList& args, const QStringList& known, QString* error);
    // The last value given for the option, empty when none.
    QString Value(const QString& option) const;
    // Every value given for the option, in order.
    QStringList Values(const QString& option) const { return values_.value(option); }

private:
    QMap<QString, QStringList> values_;
};
