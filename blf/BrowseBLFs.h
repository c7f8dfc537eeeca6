// The "Import BLFs" dialog: reads a BLF list CSV file whole when the operator
// picks it, shows how many entries it holds, and on OK merges them into
// BlfConfigTable by extension (new extensions appended with the dialog's
// options, configured ones get the file's labels), after dropping every
// configured entry when the delete switch is on and confirmed. A file that
// was not read whole changes nothing: OK then says so and the dialog stays.
#pragma once

#include "blf/BlfImportDialog.h"

class BrowseBLFs : public BlfImportDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 273;

    BrowseBLFs(int existingCount, QStringList accountNames);

    void OnBnClickedBrowse();
    // Reads the file into the dialog's rows; false (with a message) when it
    // cannot be read or its header is wrong.
    bool LoadFile(const QString& path);
    const QList<BLFInfo>& Rows() const { return m_rows; }
    QString FoundText() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSwitchChanged(int id) override;

private:
    void ShowFoundItems();
    void Layout();

    int m_existingCount;
    bool m_fileRead = false;
    QList<BLFInfo> m_rows;
};
