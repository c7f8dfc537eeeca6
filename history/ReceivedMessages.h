// ReceivedMessages: the answering machine's messages as the do-not-disturb
// dialog sees them - the rows of MessageBox in Runtime.sqlite and their
// recordings in "message/incoming". A row's File is used only when it is a
// plain file name, so no message is read or deleted outside that folder.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

struct ReceivedMessage {
    int id = 0;
    bool isNew = false; // Read is not 0
    QString number;
    QString name;
    QString date; // "%04d-%02d-%02d %02d:%02d:%02d"
    QString file;
};

class ReceivedMessages {
public:
    // Paths are relative to base (the working folder when empty).
    explicit ReceivedMessages(const QString& base = QString());

    // The table column of a list column (0 Read, 1 Number, 2 Name, 3 Date,
    // 4 File; Date for anything else).
    static QString OrderColumn(int sortColumn);
    // Every row, whatever VALID holds, in the given order; ok is false when
    // the table could not be read.
    QList<ReceivedMessage> Load(int sortColumn, bool descending, bool* ok = nullptr) const;
    // Sets Read to '0'; true only when the row then reads as heard.
    bool MarkHeard(int id) const;
    // Deletes the row; true when it is gone.
    bool DeleteRow(int id) const;

    // message/incoming/<file>, or empty when file is no plain file name.
    QString FilePath(const QString& file) const;
    bool DeleteFile(const QString& file) const;

    // The list's date text: "hh:mm" and, on a second line, "Today",
    // "Yesterday" or "d/m/yyyy". A text that is no date is returned as it is.
    static QString FormatDate(const QString& date, const QDateTime& now = QDateTime::currentDateTime());

private:
    QString DatabasePath() const;
    // Runs change on the row with the ID, then check (one integer column):
    // true when check says the change holds; otherwise failure (with %1 the
    // ID) is logged.
    bool ChangeRow(const QString& change, const QString& check, int id, const QString& failure) const;
    QString m_base;
};
