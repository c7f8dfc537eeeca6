// The BLF list CSV file and the grid file, and what the imports do with them.
// The list file has the header "Extension,Label1,Label2" and one entry per
// line; the grid file draws the lamp grid, one grid row per line and one
// extension per cell. Reading never touches BlfConfigTable: a file is read
// whole first, and only a file that was read completely is merged.
#pragma once

#include "blf/BlfLayout.h"
#include "foundation/BlfTypes.h"

#include <QList>
#include <QString>

#include <functional>

// One data line of a list file.
struct BLFInfo {
    QString Ext;
    QString Label;
    QString Label2;
};

// What every entry an import adds receives.
struct BlfImportOptions {
    bool ShowExt = true;
    bool ShowLabel = true;
    bool ShowLabel2 = true;
    bool PickupEnabled = true;
    bool SpyEnabled = false;
    int MonitorAccountId = 0; // configuration form: 0 the selected account, n account n - 1
    int DialAccountId = 0;
    int MonitorMode = 0;
    int DialMode = 1;
};

// Reads a list file into rows (header excluded, lines without cells skipped,
// texts cut to BlfTextMax). False, with rows empty, for a file that cannot be
// read or whose first line is not the header.
bool ReadBlfCsvFile(const QString& path, QList<BLFInfo>& rows);

// Merges rows into the table by extension: a configured extension takes the
// row's labels, a new one is appended with the options while there is room.
// progress (optional) gets the position of every row, from 1. Returns the
// number of entries appended.
int MergeBlfRows(BlfConfigTableRecord& table, const QList<BLFInfo>& rows, const BlfImportOptions& options,
                 const std::function<void(int)>& progress = {});

// A new configuration entry: the extension and labels with the options,
// not placed on the grid.
blf_t MakeImportedEntry(const BLFInfo& row, const BlfImportOptions& options);

// Writes the header and one line per entry, CR LF after each; a field with
// a comma, a quote or a line break is written between quotes with its
// quotes doubled. False when the file cannot be written.
bool WriteBlfCsvFile(const QString& path, const BlfConfigTableRecord& table);

// Grid file: a cell naming a configured extension places the first entry
// with that extension at (cell index, line index). Cells outside the grid
// (column 1000 on, line 100 on) place nothing. Returns the number of cells
// placed; -1 when the file cannot be read (nothing is placed then).
int ImportBlfGridFile(const QString& path, BlfConfigTableRecord& table);
