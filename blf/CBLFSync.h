// The "Load BLF From External Repository" dialog: the repository is a
// telephone system's manager interface or an LDAP directory. Its connection
// data is kept as the one row of table BLFSync (the password scrambled). On OK
// the row is stored, the repository is read whole, and only then are the
// entries put into BlfConfigTable (after dropping every configured entry when
// the delete switch is on and confirmed). A repository that cannot be read
// changes nothing: the dialog says why and stays open.
#pragma once

#include "blf/BlfImportDialog.h"

// The values of table BLFSync.
struct BlfSyncSettings {
    int Method = 0; // 0 manager interface, 1 LDAP
    QString Server;
    int Port = 0;
    QString Username;
    QString Password;
    QString Catalogs;
    QString Filter;
};

// Reads the row of BLFSync (the last one when there are several); false when
// the table cannot be read (the values stay as they were).
bool LoadBlfSyncSettings(BlfSyncSettings& settings);
// Replaces the rows of BLFSync by one, in one transaction.
bool StoreBlfSyncSettings(const BlfSyncSettings& settings, const QString& portText);

class CBLFSync : public BlfImportDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 295;
    enum ControlId {
        IDC_METHOD = 2047, IDC_SERVER = 2194, IDC_PORT = 2195, IDC_USER = 2196, IDC_PASSWORD = 2197,
        IDC_CATALOGS = 2198, IDC_FILTER = 2199, IDC_CATALOGS_LABEL = 2071, IDC_FILTER_LABEL = 2072,
    };

    CBLFSync(int existingCount, QStringList accountNames);

    void SetText(int id, const QString& text);
    QString DeletedText() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSwitchChanged(int id) override;

private:
    void OnMethodChanged();
    void Layout();
    bool RunImport(int method, const BlfSyncSettings& s, const QString& portText, QString* error);

    int m_existingCount;
};
