// AddressBookReader: the address-book file as the caller look-ups read it.
// Opening the file and reading its schema costs several times what a look-up
// by number costs, and each incoming call makes two look-ups before its line
// is drawn, so one connection stays open between calls. It follows the
// configured path and the file itself: a path that now names another file,
// or a file that was replaced (a restore renames a copy into place), is
// opened anew; a missing file closes it and is never created. Between
// look-ups the connection holds no lock and reads what others committed.
//
// Only the user-interface thread, which names the callers, reads through it.
#pragma once

#include "foundation/CSQLiteDB.h"

#include <QString>

#include <sys/types.h>

class AddressBookReader {
public:
    // The connection to the file at path; null when the file does not exist
    // or cannot be opened.
    CSQLiteDB* connection(const QString& path);
    void close();

private:
    CSQLiteDB m_db;
    bool m_open = false;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
