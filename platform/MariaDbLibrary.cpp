/*
 * Binds the MariaDB client functions at run time by looking up their C names in the shared
 * library. Get() goes through SharedLibrary::Once, which is given Load as the routine that fills
 * the table.
 */
#include "platform/MariaDbLibrary.h"

#include "platform/SharedLibrary.h"

const char* MariaDbLibrary::fileName = "libmariadb.so.3";

namespace {

bool Load(MariaDbLibrary& l, QString& why)
{
    SharedLibrary library(MariaDbLibrary::fileName, QStringLiteral("MariaDB client library"), why);
    // Each mysql_ name must go with the field declared from the same function, and a field added
    // to the struct needs a lookup here too, or it would stay null. One missing name makes the
    // whole load fail.
    return library.Resolve("mysql_init", l.init) && library.Resolve("mysql_options", l.options)
        && library.Resolve("mysql_real_connect", l.real_connect)
        && library.Resolve("mysql_set_character_set", l.set_character_set)
        && library.Resolve("mysql_error", l.error) && library.Resolve("mysql_close", l.close)
        && library.Resolve("mysql_stmt_init", l.stmt_init) && library.Resolve("mysql_stmt_prepare", l.stmt_prepare)
        && library.Resolve("mysql_stmt_bind_param", l.stmt_bind_param)
        && library.Resolve("mysql_stmt_execute", l.stmt_execute) && library.Resolve("mysql_stmt_error", l.stmt_error)
        && library.Resolve("mysql_stmt_affected_rows", l.stmt_affected_rows)
        && library.Resolve("mysql_stmt_field_count", l.stmt_field_count)
        && library.Resolve("mysql_stmt_bind_result", l.stmt_bind_result)
        && library.Resolve("mysql_stmt_fetch", l.stmt_fetch)
        && library.Resolve("mysql_stmt_fetch_column", l.stmt_fetch_column)
        && library.Resolve("mysql_stmt_close", l.stmt_close);
}

} // namespace

const MariaDbLibrary* MariaDbLibrary::Get(QString* why) { return SharedLibrary::Once<MariaDbLibrary>(why, Load); }
