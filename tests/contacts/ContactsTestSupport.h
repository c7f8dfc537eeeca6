// What the contact directory's tests share: a private program folder with its
// address book, the settings of a fresh start, and the in-memory copy closed
// after each test.
#pragma once

#include "common/ProgramFolderFixture.h"
#include "contacts/ContactGlobals.h"
#include "contacts/ContactMemoryCopy.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "platform/MessageBox.h"

#include <QStringList>

#include <sqlite3.h>

#include <gtest/gtest.h>

// The tab's build of the in-memory copy, its source read on the test's
// thread: the refresh period it arms (0 for none).
inline int BuildMemoryCopy()
{
    contactDetailsEnabled = 0;
    const ContactCopyBuild build = ReadContactCopy(ContactCopySettings::FromAppSettings());
    return InstallContactCopy(build) ? build.period : 0;
}
// The tab's refresh, on the test's thread: true when a contact changed.
inline bool SyncMemoryCopy()
{
    long long size = 0;
    const ContactCopyImage snapshot = SnapshotContactCopy(size);
    return ApplyContactCopyChanges(ReadContactCopyChanges(ContactCopySettings::FromAppSettings(), snapshot, size,
                                                          {contactLastUpdate, contactLastUpdateText}));
}

class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        AppSettings = AppSettingsRecord();
        addressBookPath = QStringLiteral("AddressBook.sqlite");
        SetMessageBoxHook([this](const QString& text, const QString&, UINT) {
            boxes << text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        ResetMemoryCopy();
        SetMessageBoxHook({});
        AppSettings = AppSettingsRecord();
    }
    bool book(const QString& sql) { return folder.exec(QStringLiteral("AddressBook.sqlite"), sql); }
    QString bookValue(const QString& sql) { return folder.query(QStringLiteral("AddressBook.sqlite"), sql); }
    // The first column of the first row the statement gives on the copy.
    QString copyValue(const QString& sql)
    {
        CSQLiteDB* copy = ContactMemoryCopy();
        if (!copy)
            return QStringLiteral("(no copy)");
        QString out;
        if (copy->prepare(sql) && sqlite3_step(copy->getStmt()) == SQLITE_ROW)
            out = copy->columnText(0);
        copy->finalize();
        return out;
    }

    ProgramFolderFixture folder;
    QStringList boxes;
};
