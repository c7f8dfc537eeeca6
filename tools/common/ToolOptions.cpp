/*
 * Gathers option/value pairs into a map of lists; Read fills it, and the getters look values up
 * afterwards.
 */
#include "ToolOptions.h"

bool ToolOptions::Read(const QStringList& args, const QStringList& known, QString* error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        if (i + 1 >= args.size()) {
            *error = "option " + option + " needs a value";
            return false;
        }
        // Steps over the value, so each round uses two arguments. The value is not inspected: in
        // "--a --b", --b is the value of --a.
        const QString value = args[++i];
        if (!known.contains(option)) {
            *error = "unknown option " + option;
            return false;
        }
        values_[option].append(value);
    }
    return true;
}

QString ToolOptions::Value(const QString& option) const
{
    const QStringList given = values_.value(option);
    return given.isEmpty() ? QString() : given.last();
}
