/*
 * Keeps one SQLite connection open and hands it out again while path, device and inode still name
 * the same regular file.
 */
#include "sipengine/AddressBookReader.h"

#include "foundation/TextHelpers.h"

#include <sqlite3.h>
#include <sys/stat.h>

CSQLiteDB* AddressBookReader::connection(const QString& path)
{
    struct stat file {};
    if (path.isEmpty() || ::stat(WideToAnsi(path).c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
        close();
        return nullptr;
    }
    // A file replaced by a rename keeps its path, so device and inode are compared as well.
    if (m_open && (path != m_path || file.st_dev != m_device || file.st_ino != m_inode))
        close();
    if (!m_open) {
        if (m_db.open(path) != 1) {
            m_db.close();
            return nullptr;
        }
        m_open = true;
        m_path = path;
        m_device = file.st_dev;
        m_inode = file.st_ino;
    }
    return &m_db;
}

void AddressBookReader::close()
{
    if (!m_open)
        return;
    m_db.finalize();
    m_db.close();
    m_open = false;
}
