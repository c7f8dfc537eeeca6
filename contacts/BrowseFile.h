// BrowseFile: the "Import Contact" dialog. The operator picks a CSV file,
// sees how many contacts it holds, may have every contact deleted first, and
// imports them into the address book and the in-memory copy together: the
// file is read whole before anything is written, and the contacts are
// replaced in one transaction, so a bad file never costs a contact.
#pragma once

#include "contacts/ContactInfo.h"
#include "platform/CDialog.h"

#include <QFont>

#include <functional>
#include <memory>
#include <vector>

class CGdipButton;
class MessageProgressBar;
class QLabel;

class BrowseFile : public CDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_BROWSE = 3264,
        IDC_PATH = 3263,
        IDC_DELETE_ALL = 3265,
        IDC_DELETE_LABEL = 3266,
        IDC_FOUND = 3227,
    };

    explicit BrowseFile(int existingCount, QWidget* parent = nullptr);
    ~BrowseFile() override;

    void OnBnClickedBrowse();
    void OnBnClickedDelete();
    void OnBnClickedOk();
    // Reads the file into the row list; false when it cannot be parsed.
    bool ParseCsvFile(const QString& path);
    int RowCount() const { return int(rows.size()); }
    bool DeleteAll() const;
    QString FoundText() const;

    // The file the Browse button picks; the default asks with the open-file
    // dialog. An empty answer picks nothing.
    using OpenFileChooser = std::function<QString(QWidget* owner)>;
    static void SetOpenFileChooser(OpenFileChooser chooser);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnBnClickedOk(); }
    void resizeEvent(QResizeEvent* e) override;

private:
    void LoadTheme();
    // Writes the rows; false (after telling the operator) when nothing was stored.
    bool InsertContacts(bool replace);
    // The import into the SQL Server directory, in one transaction.
    bool InsertSqlServerContacts(bool replace);
    // The progress box of an import of the rows (none for no rows), shown;
    // the dialog is disabled until the import ends.
    std::unique_ptr<MessageProgressBar> StartProgress();
    void UpdateFoundText();
    void PlaceControls();

    int existingCount;
    std::vector<ContactInfo> rows;
    QFont textFont;
    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
    CGdipButton* m_browse = nullptr;
    CGdipButton* m_delete = nullptr;
};
