// What the configuration tests share: a private copy of the program folder
// with its settings and translations loaded as at start, the themed boxes
// answered by hooks, two fake audio devices, and quick access to the rows of
// the copy's databases.
#pragma once

#include "common/ProgramFolderFixture.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs statements on a database of the copy.
    void exec(const QString& database, const QString& sql);
    // One value: the first column of the first row ("<none>" without a row).
    QString value(const QString& database, const QString& sql);
    QString setting(const QString& name);
    // Every row of a query, columns joined by "|".
    QStringList rows(const QString& database, const QString& sql);
    // Reloads the settings and the tables from the copy's Config.sqlite.
    void reload();

    ProgramFolderFixture folder;
    QStringList alerts;  // captions and texts of the themed boxes, "caption: text"
    QStringList boxes;   // texts of the plain message boxes
    QStringList logs;    // "tag: text" of every log call
    int alertAnswer = 1; // IDOK
};
