// MariaDbLibrary: the MySQL and MariaDB client library, opened the first time
// a connection needs it. Most starts use no such server, and loading it with
// the program costs every start time before main().
#pragma once

#include <mysql.h>

#include <QString>

struct MariaDbLibrary {
    decltype(&::mysql_init) init = nullptr;
    decltype(&::mysql_options) options = nullptr;
    decltype(&::mysql_real_connect) real_connect = nullptr;
    decltype(&::mysql_set_character_set) set_character_set = nullptr;
    decltype(&::mysql_error) error = nullptr;
    decltype(&::mysql_close) close = nullptr;
    decltype(&::mysql_stmt_init) stmt_init = nullptr;
    decltype(&::mysql_stmt_prepare) stmt_prepare = nullptr;
    decltype(&::mysql_stmt_bind_param) stmt_bind_param = nullptr;
    decltype(&::mysql_stmt_execute) stmt_execute = nullptr;
    decltype(&::mysql_stmt_error) stmt_error = nullptr;
    decltype(&::mysql_stmt_affected_rows) stmt_affected_rows = nullptr;
    decltype(&::mysql_stmt_field_count) stmt_field_count = nullptr;
    decltype(&::mysql_stmt_bind_result) stmt_bind_result = nullptr;
    decltype(&::mysql_stmt_fetch) stmt_fetch = nullptr;
    decltype(&::mysql_stmt_fetch_column) stmt_fetch_column = nullptr;
    decltype(&::mysql_stmt_close) stmt_close = nullptr;

    // Loaded once for the whole process; null when the library or one of
    // its functions is missing, with the reason in *why.
    static const MariaDbLibrary* Get(QString* why);
    // The file the first Get() opens; a test may name another before it.
    static const char* fileName;
};
