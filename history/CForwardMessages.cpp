// The do-not-disturb dialog's greetings (record, name, play, delete) and its
// list of received messages (play and mark heard, delete, order).
#include "history/CForward.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/MessageAlert.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/TranslatedTexts.h"
#include "history/GreetingFiles.h"
#include "history/ReceivedMessages.h"
#include "history/cGetName.h"
#include "platform/MessageBox.h"
#include "sipengine/CWave.h"
#include "sipengine/DoNotDisturb.h"

#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>

namespace {
// The pictures of the message list: 0 heard, 1 new (kept for the run).
QList<QIcon>& RecStateImages()
{
    // The list is filled once, on the first call, and later calls return the same icons, so the
    // bitmaps are not read again for each row or each refill.
    static QList<QIcon> images;
    if (images.isEmpty()) {
        CThemeFiles files;
        files.CurrentFolder();
        for (const char* name : {"images/MessageBox_READ.bmp", "images/MessageBox_NOT_READ.bmp"}) {
            QPixmap picture(files.FilePath(QString::fromLatin1(name)));
            // Pixels of exactly this dark red become transparent. A picture that failed to load is
            // logged but still appended as an empty icon, which keeps index 0 for heard and 1 for
            // new.
            if (!picture.isNull())
                picture.setMask(picture.createMaskFromColor(QColor(25, 0, 0)));
            else
                AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + QString::fromLatin1(name));
            images << QIcon(picture);
        }
    }
    return images;
}

QIcon RecStateImage(bool isNew) { return RecStateImages().value(isNew ? 1 : 0); }
} // namespace

// ---- The player ----

bool CForward::PlayerBusy() const { return MessageWave().isPlaying(); }

// The notice target and the output device are set before loading, so they are in place when the
// sound begins. Its end comes back as ID_WAVE_DONE.
bool CForward::StartSound(const QString& path)
{
    CWave& wave = MessageWave();
    wave.SetNotify(this, ID_WAVE_DONE);
    // An index outside the profile table falls back to profile 0: -1 gives 0, and so does
    // AudioProfileCount itself.
    const int type = audioDeviceType >= 0 && audioDeviceType < AudioProfileCount ? audioDeviceType : 0;
    wave.SetDevice(audioProfiles[type].Outputid);
    if (!wave.Load(path))
        return false;
    wave.Play(false);
    return true;
}

// Playing and recording share the one MessageWave, so both are ended here. A recording stopped
// this way is not offered for naming, unlike one stopped with the Record button.
void CForward::StopSound()
{
    CWave& wave = MessageWave();
    // The notice of a sound that ends later goes nowhere.
    wave.SetNotify(nullptr, 0);
    if (wave.isPlaying())
        wave.Stop();
    if (wave.isRecording())
        wave.StopRecord();
}

// ---- Greetings ----

void CForward::FillGreetings(const QString& reference)
{
    m_greeting->clear();
    const QStringList names = GreetingFiles().Names();
    m_greeting->addItems(names);
    const int match = m_greeting->findText(reference);
    // With three greetings and a reference that is not among them, match is -1 and index 0 is
    // chosen; with no greetings the index is -1, so nothing is selected.
    m_greeting->setCurrentIndex(match >= 0 ? match : (names.isEmpty() ? -1 : 0));
}

// Works as a switch on the button's state: 0 starts the sound, 1 ends it, 2 ignores the click.
// OnWaveDone calls it in state 1 to bring the buttons back when the sound has run out.
void CForward::OnBnClickedPlayGreeting()
{
    CGdipButton* play = Button(IDC_PLAY_GREETING);
    if (play->GetState() == 2)
        return;
    if (play->GetState() == 1) {
        SetButtons({IDC_PLAY_GREETING, IDC_RECORD, IDC_DELETE_GREETING}, 0);
        CWave& wave = MessageWave();
        // When the call comes from OnWaveDone the wave has already been stopped, hence the test.
        if (wave.isPlaying())
            wave.Stop();
        return;
    }
    SetButtons({IDC_PLAY_GREETING}, 1);
    // State 2 keeps the other two handlers from recording or deleting while the greeting plays.
    SetButtons({IDC_RECORD, IDC_DELETE_GREETING}, 2);
    const QString path = GreetingFiles().GreetingPath(m_greeting->currentText().left(254));
    if (PlayerBusy() || path.isEmpty())
        return;
    StartSound(path);
}

// The first click starts recording into the path from RecordingPath, the second ends it and asks
// for a name. The recording becomes a greeting only through SaveRecording.
void CForward::OnBnClickedRecord()
{
    CGdipButton* record = Button(IDC_RECORD);
    if (record->GetState() == 2)
        return;
    const GreetingFiles greetings;
    if (record->GetState() == 0) {
        SetButtons({IDC_RECORD}, 1);
        SetButtons({IDC_PLAY_GREETING, IDC_DELETE_GREETING}, 2);
        MessageWave().StartRecord(greetings.RecordingPath());
        return;
    }
    // Recording ends before the name is asked, so the time spent in the dialogs is not recorded.
    MessageWave().StopRecord();
    SetButtons({IDC_RECORD, IDC_PLAY_GREETING, IDC_DELETE_GREETING}, 0);

    // Each continue asks for the name again, each break goes on to refill the chooser. If
    // "Holiday" exists and overwriting is refused, the question returns; a free name such as
    // "Holiday 2" is then saved and selected.
    for (;;) {
        cGetName ask(this);
        // cGetName hands its result over in the global messageName. Cancel or an empty name ends
        // the loop without calling SaveRecording.
        if (ask.DoModal() != IDOK || messageName.isEmpty())
            break;
        const QString name = messageName;
        if (!GreetingFiles::IsGreetingName(name))
            continue; // a path, not a name: the name is asked again
        if (greetings.Exists(name)) {
            MessageAlert exists(QStringLiteral("Message Exist"), QStringLiteral("Message Already Exist, Overwrite?"),
                                this);
            if (exists.DoModal() != IDOK)
                continue;
        }
        if (!greetings.SaveRecording(name)) {
            MessageBox(GetSafeHwnd(),
                       QStringLiteral("The recording could not be saved as \"%1\"; the previous file is kept.")
                           .arg(name),
                       QStringLiteral("File Error"), MB_OK | MB_ICONERROR);
            return;
        }
        break;
    }
    // Also reached after a cancel; a messageName that matches no greeting then selects the first
    // one.
    FillGreetings(messageName);
}

void CForward::OnBnClickedDeleteGreeting()
{
    if (Button(IDC_DELETE_GREETING)->GetState() == 2)
        return;
    const QString name = m_greeting->currentText().left(1023);
    const QString term = TranslatedTexts.t_dnd_delete_message;
    MessageAlert ask(term, term + QStringLiteral("?\n\n") + name, this);
    if (ask.DoModal() != IDOK)
        return;
    GreetingFiles().Delete(name);
    // The chooser returns to the greeting in the settings; if that was the one just deleted,
    // FillGreetings takes the first that is left.
    FillGreetings(AppSettings.PlayMessage);
}

// ---- Received messages ----

void CForward::SetUpRecList()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(12);
    m_recList->setFont(font);
    m_recList->setRootIsDecorated(false);
    m_recList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_recList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_recList->setIconSize(QSize(48, 48));
    // The column numbers are shared: FillRecList writes by them, sortColumn holds one of them, and
    // playing and deleting read the file name from column 4.
    m_recList->setColumnCount(5);
    const TranslatedTextsRecord& t = TranslatedTexts;
    m_recList->setHeaderLabels({QStringLiteral("!"), t.t_dnd_message_box_number, t.t_dnd_message_box_name,
                                t.t_dnd_message_box_date, t.t_dnd_message_box_file});
    QHeaderView* header = m_recList->header();
    // Widths follow the contents (FitRecColumns).
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnclickReclist(column); });
    // A double click goes through the Play button's handler, so on the row that is playing it
    // stops the sound.
    connect(m_recList, &QTreeWidget::itemDoubleClicked, this, [this] { OnBnClickedPlayRec(); });
    connect(m_recList, &QTreeWidget::itemSelectionChanged, this, [this] { OnItemchangedReclist(); });
    m_recList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_recList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnMRClickReclist(pos); });
}

void CForward::UpdateSortHeader()
{
    QHeaderView* header = m_recList->header();
    header->setSortIndicatorShown(true);
    // The arrow only shows the order. The rows get theirs from ReceivedMessages::Load, which
    // receives the same two fields.
    header->setSortIndicator(sortColumn, sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(14);
    header->setFont(font);
}

void CForward::FillRecList()
{
    // Clearing the list would otherwise signal a selection change and run OnItemchangedReclist in
    // the middle of the refill. UpdateRecButtons is therefore called by hand at the end.
    const QSignalBlocker quiet(m_recList);
    m_recList->clear();
    for (const ReceivedMessage& m : ReceivedMessages().Load(sortColumn, sortDescending)) {
        auto* item = new QTreeWidgetItem(m_recList);
        item->setIcon(0, RecStateImage(m.isNew));
        item->setText(1, m.number);
        item->setText(2, m.name);
        item->setText(3, ReceivedMessages::FormatDate(m.date));
        item->setText(4, m.file);
        // The row carries its message id, which MarkHeard and DeleteRow need; the visible columns
        // do not show it.
        item->setData(0, Qt::UserRole, m.id);
        item->setData(0, Qt::UserRole + 1, m.isNew);
    }
    // Widths are measured from the cells, so this has to follow the filling.
    FitRecColumns();
    UpdateRecButtons();
}

void CForward::FitRecColumns()
{
    // Every column as wide as its heading and its longest cell, the picture
    // column at least 52 pixels; the file column takes what is left.
    int used = 0;
    for (int c = 0; c < m_recList->columnCount(); ++c) {
        m_recList->resizeColumnToContents(c);
        if (c == 0)
            m_recList->setColumnWidth(0, std::max(52, m_recList->columnWidth(0)));
        if (c < 4)
            used += m_recList->columnWidth(c);
    }
    // With a viewport of 560 and the first four columns using 462, 98 pixels are left: a file
    // column of 80 grows to 98, one of 130 stays as it is.
    const int left = m_recList->viewport()->width() - used;
    if (m_recList->columnCount() > 4 && left > m_recList->columnWidth(4))
        m_recList->setColumnWidth(4, left);
}

void CForward::OnColumnclickReclist(int column)
{
    // From the initial date, newest first, a click on column 3 turns the order to ascending; a
    // click on column 1 then sorts by number and keeps ascending.
    if (column == sortColumn)
        sortDescending = !sortDescending;
    else
        sortColumn = column;
    UpdateSortHeader();
    FillRecList();
}

int CForward::SelectedRecRow() const
{
    const QList<QTreeWidgetItem*> selected = m_recList->selectedItems();
    // Single selection means the first entry is the only one; -1 stands for no selection.
    return selected.isEmpty() ? -1 : m_recList->indexOfTopLevelItem(selected.first());
}

void CForward::UpdateRecButtons()
{
    // Both buttons change together: without a selected row they get state 2, and with one they
    // return to 0 if either was at 2.
    if (SelectedRecRow() < 0) {
        SetButtons({IDC_PLAY_REC, IDC_DELETE_REC}, 2);
        return;
    }
    if (Button(IDC_PLAY_REC)->GetState() == 2 || Button(IDC_DELETE_REC)->GetState() == 2)
        SetButtons({IDC_PLAY_REC, IDC_DELETE_REC}, 0);
}

void CForward::OnItemchangedReclist()
{
    // The sound belonged to the row selected before, so it stops and the Play button leaves state
    // 1 before the buttons are matched to the new selection.
    CWave& wave = MessageWave();
    if (wave.isPlaying())
        wave.Stop();
    if (Button(IDC_PLAY_REC)->GetState() == 1)
        SetButtons({IDC_PLAY_REC, IDC_DELETE_REC}, 0);
    UpdateRecButtons();
}

void CForward::OnBnClickedPlayRec()
{
    const int row = SelectedRecRow();
    if (row < 0)
        return;
    QTreeWidgetItem* item = m_recList->topLevelItem(row);
    m_recList->setCurrentItem(item);
    m_recList->scrollToItem(item);
    m_recList->setFocus();
    CGdipButton* play = Button(IDC_PLAY_REC);
    if (play->GetState() == 2)
        return;
    // State 1 means this handler started a message, so the second call ends it. OnWaveDone uses
    // the same branch after a message has finished.
    if (play->GetState() == 1) {
        SetButtons({IDC_PLAY_REC, IDC_DELETE_REC}, 0);
        CWave& wave = MessageWave();
        if (wave.isPlaying())
            wave.Stop();
        return;
    }
    if (PlayerBusy())
        return;
    const ReceivedMessages messages;
    const QString path = messages.FilePath(item->text(4).left(254));
    // The buttons are still unchanged here, so a file that is missing or fails to load leaves Play
    // ready for another try.
    if (path.isEmpty() || !StartSound(path)) {
        AppLog(QStringLiteral("OnBnClickedPlayRec"), QStringLiteral("Error loading a MessageBox file"));
        MessageBox(GetSafeHwnd(), QStringLiteral("Error occurred loading the selected message."),
                   QStringLiteral("Error Load Message"), MB_OK | MB_ICONERROR);
        return;
    }
    // The picture changes only when the table says the message was heard.
    const int id = item->data(0, Qt::UserRole).toInt();
    // Done after the sound has started, so a message that could not be loaded stays new. If
    // MarkHeard returns false the picture stays too, and the next play tries again.
    if (messages.MarkHeard(id)) {
        item->setIcon(0, RecStateImage(false));
        item->setData(0, Qt::UserRole + 1, false);
    }
    SetButtons({IDC_PLAY_REC}, 1);
    // Delete is held at 2 so the file cannot be removed from here while it plays.
    SetButtons({IDC_DELETE_REC}, 2);
}

void CForward::OnBnClickedDeleteRec()
{
    const int row = SelectedRecRow();
    if (Button(IDC_DELETE_REC)->GetState() == 2 || row < 0)
        return;
    QTreeWidgetItem* item = m_recList->topLevelItem(row);
    // File name and id are copied out first, because FillRecList destroys the item.
    const QString file = item->text(4).left(254);
    const int id = item->data(0, Qt::UserRole).toInt();
    m_recList->setCurrentItem(item);
    m_recList->scrollToItem(item);
    m_recList->setFocus();
    MessageAlert ask(TranslatedTexts.t_dnd_delete_message, TranslatedTexts.t_dnd_delete_file + QStringLiteral("\n\n") + file,
                     this);
    if (ask.DoModal() == IDOK) {
        const ReceivedMessages messages;
        // The table row goes only after the file is gone. If deleting the file fails, the row
        // remains and the refilled list still offers the message.
        if (messages.DeleteFile(file))
            messages.DeleteRow(id);
        else
            MessageBox(GetSafeHwnd(), QStringLiteral("Error occurred deleting the selected message."),
                       QStringLiteral("Error Delete Message"), MB_OK | MB_ICONERROR);
        FillRecList();
    }
    UpdateRecButtons();
}

QStringList CForward::RecMenuItems() const
{
    if (SelectedRecRow() < 0)
        return {};
    // While a message plays the menu has the single entry Stop; OnMRClickReclist tells the two
    // menus apart by this count.
    if (Button(IDC_PLAY_REC)->GetState() == 1)
        return {QStringLiteral("Stop")};
    return {QStringLiteral("Play"), QStringLiteral("Delete")};
}

void CForward::OnMRClickReclist(const QPoint& pos)
{
    const QStringList items = RecMenuItems();
    if (!items.isEmpty()) {
        CThemeFiles files;
        files.CurrentFolder();
        QMenu menu(this);
        const auto add = [&](const QString& text, const char* picture, int command) {
            QPixmap pixmap(files.FilePath(QStringLiteral("images/") + QString::fromLatin1(picture)));
            if (pixmap.isNull())
                AppLog(QStringLiteral("OnMRClickReclist"),
                       QStringLiteral("File Not Found: ") + QString::fromLatin1(picture));
            QAction* action = menu.addAction(QIcon(pixmap), text);
            // The command is posted rather than called, so its handler runs from the message queue
            // and not inside the menu's own signal.
            connect(action, &QAction::triggered, this, [this, command] { PostMessage(WM_COMMAND, command, 0); });
        };
        if (items.size() == 1) {
            add(items.first(), "Stop.png", ID_WAVE_DONE);
        } else {
            add(items.at(0), "Play.png", ID_REC_PLAY);
            add(items.at(1), "Delete.png", ID_REC_DELETE);
        }
        // The position arrives in the viewport's coordinates, so it is the viewport that maps it
        // to the screen.
        menu.exec(m_recList->viewport()->mapToGlobal(pos));
    }
    UpdateRecButtons();
}

// Serves both a sound that ended by itself and the menu's Stop, where the wave may still be
// running. The button in state 1 shows whether a message or a greeting was playing, and calling
// its handler again takes the branch that resets the buttons.
void CForward::OnWaveDone()
{
    CWave& wave = MessageWave();
    if (wave.isPlaying())
        wave.Stop();
    if (Button(IDC_PLAY_REC)->GetState() == 1)
        OnBnClickedPlayRec();
    if (Button(IDC_PLAY_GREETING)->GetState() == 1)
        OnBnClickedPlayGreeting();
}
