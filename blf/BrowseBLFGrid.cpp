/*
 * Lets the operator pick a grid file and applies it to BlfConfigTable. OnInitDialog creates and
 * places the controls, and SetPath only remembers the path, so the file is first read in OnOK.
 * There the steps are confirm, copy, import and replace; a refused question or a failed import
 * leaves BlfConfigTable untouched and the dialog open.
 */
#include "blf/BrowseBLFGrid.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"

#include <QFileInfo>
#include <QLabel>

#include <memory>

BrowseBLFGrid::BrowseBLFGrid() : BlfImportDialog(IDD, {}) {}

BOOL BrowseBLFGrid::OnInitDialog()
{
    BlfImportDialog::OnInitDialog();
    setWindowTitle(TranslatedTexts.t_blf_import_grid_csv);
    auto* browse = new CGdipButton(this, IDC_IMP_BROWSE);
    CThemeFiles files;
    files.CurrentFolder();
    if (!browse->LoadMainImage(files.ImagePath(QStringLiteral("OpenFile"))))
        AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: OpenFile"));
    const QRect open = files.ImageRect(QStringLiteral("OpenFile"));
    // Without a picture size the button still gets 24 by 24 pixels, since the layout below is
    // measured from it.
    browse->resize(open.isEmpty() ? QSize(24, 24) : open.size());
    browse->setToolTip(TranslatedTexts.t_browse_file);
    OnCommandId(IDC_IMP_BROWSE, [this] { OnBnClickedBrowse(); });
    MakeLabel(IDC_IMP_FILE, TranslatedTexts.t_blf_import_browse);
    MakeSwitch(IDC_IMP_DELETE, TranslatedTexts.t_blf_import_clear_grid, false);
    MakeLabel(IDC_IMP_FOUND, QStringLiteral("Found Items"));

    constexpr int m = 7;
    const int w = browse->width(), h = browse->height();
    const int width = 420;
    browse->move(m, m);
    GetDlgItem(IDC_IMP_FILE)->setGeometry(w + 2 * m, m + h / 2 - 7, width - w - 3 * m, 14);
    GetDlgItem(IDC_IMP_DELETE)->move(m, m + h);
    GetDlgItem(IDC_IMP_DELETE_LABEL)->setGeometry(m_switchWidth + 2 * m, m + h + m_switchHeight / 2 - 7, width - 60, 14);
    // The found text starts under the taller of button and switch: heights of 24 and 20 give 7 +
    // 24 + 24 + 7 = 62.
    const int found = m + h + std::max(h, m_switchHeight) + m;
    GetDlgItem(IDC_IMP_FOUND)->setGeometry(m, found, width - 2 * m, 28);
    const int height = found + 28 + m_ok->height() + 3 * m;
    setFixedSize(width, height);
    LayoutButtons(width, height);
    return TRUE;
}

void BrowseBLFGrid::OnBnClickedBrowse()
{
    // An empty path means that no file was chosen, and the earlier one stays.
    const QString path = ChooseFile(this, TranslatedTexts.t_blf_import_grid_csv, false);
    if (!path.isEmpty())
        SetPath(path);
}

void BrowseBLFGrid::SetPath(const QString& path)
{
    m_path = QFileInfo(path).absoluteFilePath();
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_IMP_FILE)))
        label->setText(m_path);
}

void BrowseBLFGrid::OnOK()
{
    const bool clear = IsOn(IDC_IMP_DELETE);
    // The question appears only with the switch on; any answer but IDOK returns to the dialog.
    if (clear && Ask(TranslatedTexts.t_blf_import_clear_title, TranslatedTexts.t_blf_import_clear_text) != IDOK)
        return;
    // Placed on a copy, which replaces the table only once the file was read.
    auto copy = std::make_unique<BlfConfigTableRecord>(BlfConfigTable);
    // -1 in both coordinates takes an entry off the grid, so the import starts from an empty one.
    if (clear)
        for (int i = 0; i < copy->count; ++i)
            copy->entries[i].GridPosX = copy->entries[i].GridPosY = -1;
    // Only a negative result is a failure; with 0 placed entries the copy still replaces the
    // table.
    const int placed = ImportBlfGridFile(m_path, *copy);
    if (placed < 0) {
        MessageBox(GetSafeHwnd(), QStringLiteral("The grid file could not be read: nothing was changed"),
                   TranslatedTexts.t_blf_import_grid_csv, MB_OK | MB_ICONERROR);
        return;
    }
    BlfConfigTable = *copy;
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_IMP_FOUND)))
        label->setText(QString::number(placed));
    EndDialog(IDOK);
}
