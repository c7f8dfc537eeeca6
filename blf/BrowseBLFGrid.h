// The "Import Grid" dialog: places configured BLF entries on the lamp grid
// from a CSV file drawn like the grid (a line per grid row, a cell per grid
// column, the cell naming the extension). The file is read whole before
// anything changes; with the clear switch on and confirmed, entries the file
// does not name are taken off the grid. A file that cannot be read changes
// nothing: OK says so and the dialog stays.
#pragma once

#include "blf/BlfImportDialog.h"

class BrowseBLFGrid : public BlfImportDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 276;

    BrowseBLFGrid();

    void OnBnClickedBrowse();
    void SetPath(const QString& path);
    QString Path() const { return m_path; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QString m_path;
};
