// SharedLibrary: a system library opened at run time (RTLD_NOW | RTLD_LOCAL)
// and the functions looked up in it, for the tables of function pointers of
// the libraries that most starts never use (HTTP, ODBC, MariaDB, LDAP): the
// program does not link them, so the loader does not resolve them before
// main(). A library once opened stays loaded for the whole process.
#pragma once

#include <QString>

#include <mutex>

class SharedLibrary {
public:
    // Opens the library by its file name; when it cannot, why says "the
    // <what> cannot be loaded: <the loader's reason>".
    SharedLibrary(const char* fileName, const QString& what, QString& why);

    // Looks a function up by its exported name; false when the library is
    // not open or lacks it ("<file name> has no <symbol>" in why).
    template <typename F>
    bool Resolve(const char* symbol, F& function)
    {
        function = reinterpret_cast<F>(Symbol(symbol));
        return function != nullptr;
    }

    // A table of functions filled by load(table, why) once for the whole
    // process: the table, or null with the reason in *why (when given).
    template <typename Table>
    static const Table* Once(QString* why, bool (*load)(Table&, QString&))
    {
        static Table table;
        static const Table* loaded = nullptr;
        static QString failure;
        static std::once_flag once;
        std::call_once(once, [load] {
            Table t;
            if (!load(t, failure))
                return;
            table = t;
            loaded = &table;
        });
        if (!loaded && why)
            *why = failure;
        return loaded;
    }

private:
    void* Symbol(const char* symbol);

    void* m_handle = nullptr;
    const char* m_fileName;
    QString& m_why;
};
