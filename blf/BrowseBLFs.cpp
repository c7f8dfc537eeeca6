/*
 * Reads a list file when it is picked and merges its rows into BlfConfigTable when OK is pressed.
 * LoadFile leaves its result in m_rows and m_fileRead, and OnOK works from these without reading
 * the file again. ShowFoundItems refreshes the counts after a load and when the delete switch
 * changes.
 */
#include "blf/BrowseBLFs.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppLog.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"

#include <QFileInfo>
#include <QLabel>

BrowseBLFs::BrowseBLFs(int existingCount, QStringList accountNames)
    : BlfImportDialog(IDD, std::move(accountNames)), m_existingCount(existingCount)
{
}

BOOL BrowseBLFs::OnInitDialog()
{
    BlfImportDialog::OnInitDialog();
    setWindowTitle(TranslatedTexts.t_blf_import_csv);
    auto* browse = new CGdipButton(this, IDC_IMP_BROWSE);
    CThemeFiles files;
    files.CurrentFolder();
    if (!browse->LoadMainImage(files.ImagePath(QStringLiteral("OpenFile"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: OpenFile"));
    const QRect open = files.ImageRect(QStringLiteral("OpenFile"));
    browse->resize(open.isEmpty() ? QSize(24, 24) : open.size());
    browse->setToolTip(TranslatedTexts.t_browse_file);
    OnCommandId(IDC_IMP_BROWSE, [this] { OnBnClickedBrowse(); });
    MakeLabel(IDC_IMP_FILE, TranslatedTexts.t_blf_import_browse);
    MakeSwitch(IDC_IMP_DELETE, TranslatedTexts.t_blf_import_delete, false);
    MakeLabel(IDC_IMP_FOUND, QString());
    MakeOptions(true);
    // Layout measures and moves the controls, so it runs after they have been created.
    Layout();
    ShowFoundItems();
    return TRUE;
}

void BrowseBLFs::Layout()
{
    constexpr int m = 7;
    QWidget* browse = GetDlgItem(IDC_IMP_BROWSE);
    const int w = browse->width(), h = browse->height();
    // At least 420 wide, more for a wide switch: a switch width of 60 gives 2 * 60 + 320 = 440.
    const int width = std::max(2 * m_switchWidth + 320, 420);
    browse->move(m, m);
    GetDlgItem(IDC_IMP_FILE)->setGeometry(w + 2 * m, m + h / 2 - 7, width - w - 3 * m, 14);
    GetDlgItem(IDC_IMP_DELETE)->move(m, m + h);
    GetDlgItem(IDC_IMP_DELETE_LABEL)->setGeometry(m_switchWidth + 2 * m, m + h + m_switchHeight / 2 - 7, width - 60, 14);
    const int found = m + h + std::max(h, m_switchHeight) + m;
    GetDlgItem(IDC_IMP_FOUND)->setGeometry(m, found, width - 2 * m, 28);
    // 42 is the 28 pixel height of the found text plus a gap of 14.
    const int bottom = LayoutOptions(found + 42);
    const int height = bottom + m_ok->height() + 2 * m;
    setFixedSize(width, height);
    LayoutButtons(width, height);
}

QString BrowseBLFs::FoundText() const
{
    // With 3 rows read and 12 entries configured, this shows 3 and 12 with the switch on, 3 and 0
    // with it off. The 12 is the count given to the constructor, not read from the table here.
    return TranslatedTexts.t_blf_import_add + QStringLiteral(": ") + QString::number(m_rows.size()) +
           QStringLiteral("\n") + TranslatedTexts.t_blf_import_deleted + QStringLiteral(": ") +
           QString::number(IsOn(IDC_IMP_DELETE) ? m_existingCount : 0);
}

void BrowseBLFs::ShowFoundItems()
{
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_IMP_FOUND)))
        label->setText(FoundText());
}

void BrowseBLFs::OnSwitchChanged(int id)
{
    if (id == IDC_IMP_DELETE)
        ShowFoundItems();
}

void BrowseBLFs::OnBnClickedBrowse()
{
    const QString path = ChooseFile(this, TranslatedTexts.t_blf_import_csv, false);
    if (!path.isEmpty())
        LoadFile(path);
}

bool BrowseBLFs::LoadFile(const QString& path)
{
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_IMP_FILE)))
        label->setText(QFileInfo(path).absoluteFilePath());
    // Replaces the outcome of an earlier load too: a bad second file drops the first one's rows
    // and makes OnOK refuse.
    m_fileRead = ReadBlfCsvFile(path, m_rows);
    if (!m_fileRead) {
        m_rows.clear();
        MessageBox(GetSafeHwnd(), QStringLiteral("Error Parsing .CSV File"), QStringLiteral("Error"), MB_OK);
    }
    ShowFoundItems();
    return m_fileRead;
}

void BrowseBLFs::OnOK()
{
    if (!m_fileRead) {
        // Nothing was read: the configured entries stay, whatever the switches say.
        MessageBox(GetSafeHwnd(), QStringLiteral("No BLF file has been read: nothing was imported"),
                   TranslatedTexts.t_blf_import_csv, MB_OK | MB_ICONERROR);
        return;
    }
    const bool replace = IsOn(IDC_IMP_DELETE);
    if (replace && Ask(TranslatedTexts.t_blf_import_delete_title, TranslatedTexts.t_blf_import_delete_text) != IDOK)
        return;
    // A file without rows still has an effect when replacing: it empties the table. With the
    // switch off, the dialog just closes.
    if (!m_rows.isEmpty() || replace) {
        MessageProgressBar* progress = BeginProgress(TranslatedTexts.t_blf_import_csv, int(m_rows.size()));
        // Set before the merge, which then finds no configured entry to match, so the file's rows
        // come in as new ones.
        if (replace)
            BlfConfigTable.count = 0;
        // SendMessage returns only after the bar has handled the position, so the merge waits for
        // each step to be shown.
        MergeBlfRows(BlfConfigTable, m_rows, Options(), [progress](int position) {
            ::SendMessage(progress->GetSafeHwnd(), WM_PROGRESS_POS, position, 0);
        });
        EndProgress(progress);
    }
    EndDialog(IDOK);
}
