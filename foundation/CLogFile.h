// CLogFile: writer of the log window's dump files. Files live in the "log"
// folder of the current directory, one per local date ("2026_12_17.log"),
// opened for appending; every line starts with the local time of the write:
// "YYYY/MM/DD hh:mm:ss:mmm \t" + text + CR LF.
#pragma once

#include <QString>

#include <cstdio>
#include <mutex>

class CLogFile {
public:
    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Current directory + "/log/" + today's file name.
    static QString BuildDefaultPath();
    // Opens the file (appending or truncating). A relative path of four or
    // more characters is taken below the program's folder. When the file
    // cannot be opened the "Impossible to locate current Log Directory" box is
    // shown and the object stays without a file. True when a file is open.
    bool Open(const QString& path, bool append);
    bool OpenDefault();
    // Closes and opens again only when the path differs from the one last opened.
    bool Reopen(const QString& path, bool append);
    // True when a file was open.
    bool Close();
    QString GetPath() const { return m_path; }
    // Writes one line: nothing when no file is open. The text is written literally.
    void Write(const QString& text);

private:
    QString m_path;
    std::FILE* m_file = nullptr;
    std::mutex m_lock;
    QString m_openedPath;
};
