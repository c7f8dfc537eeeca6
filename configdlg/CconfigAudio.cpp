/*
 * Shows and edits the codec order, the three device sets, the ringer and the feedback tones, and
 * stores them in Config.sqlite. OnInitDialog creates the controls, lays them out and then fills
 * them from the running settings. Codec moves and clicks change only the working table
 * editedCodecs, while the other choices live in the controls until SaveSettings reads them. The
 * running tables and AppSettings are replaced only after the database commit has succeeded. The
 * small tables at the top tie control ids, captions and profile fields together by index, so their
 * orders must agree.
 */
#include "configdlg/CconfigAudio.h"

#include "configdlg/ConfigStore.h"
#include "configdlg/WaveDevices.h"
#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/TranslatedTexts.h"
#include "platform/audio/AudioDeviceList.h"
#include "sipengine/CWave.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

// Working copy of the codec table, loaded in OnInitDialog and copied back to codecEntries by
// SaveSettings after a successful commit. Row i of the list on the page is entry i here.
EditedCodecTable editedCodecs;

// Switch ids by device set (row) and processing option (column). Rows follow kSets and
// audioProfiles, columns follow ProcessingField. A 0 means that the set has no such switch, and
// every loop over the table has to skip it: the third set has no hook switch.
const int CconfigAudio::kProcessing[3][5] = {
    {3244, 3246, 3248, 3250, 3282},
    {3255, 3257, 3259, 3261, 3286},
    {3266, 3268, 3270, 3272, 0},
};

namespace {

// One audio set of the page.
struct DeviceSet {
    int group;
    // A pointer to member, so the constant table can name a caption whose text is read from
    // TranslatedTexts only when the page is built.
    QString TranslatedTextsRecord::*caption;
    int enabledSwitch, enabledLabel;
    int mic, micLabel, speaker, speakerLabel;
    // Label ids in the column order of kProcessing, with 0 at the same place as there.
    int labels[5];
};
// The index in this table is also the index in audioProfiles, so reordering the rows would show
// and save the settings of one set under another.
const DeviceSet kSets[3] = {
    {3241, &TranslatedTextsRecord::t_audio_handset, 3242, 3243, 2020, 2056, 2021, 2057, {3245, 3247, 3249, 3251, 3284}},
    {3252, &TranslatedTextsRecord::t_audio_headset, 3253, 3254, 2022, 2061, 2023, 2062, {3256, 3258, 3260, 3262, 3287}},
    {3263, &TranslatedTextsRecord::t_audio_handfree, 3264, 3265, 2024, 2066, 2025, 2067, {3267, 3269, 3271, 3273, 0}},
};
// Captions in the same column order as kProcessing and ProcessingField; a new option needs an
// entry in all three and in the labels of each set.
QString TranslatedTextsRecord::*const kProcessingTerms[5] = {
    &TranslatedTextsRecord::t_audio_echo_cancel, &TranslatedTextsRecord::t_audio_noise_reduction,
    &TranslatedTextsRecord::t_audio_voice_activation, &TranslatedTextsRecord::t_audio_auto_gain,
    &TranslatedTextsRecord::t_audio_handle_hookswitch};

// The profile fields of the processing switches, in switch order.
int* ProcessingField(AudioProfile& p, int k)
{
    // Returns a pointer into the given profile, so the same mapping serves for reading in
    // OnInitDialog and for writing in SaveSettings. k must be 0 to 4.
    int* fields[5] = {&p.EchoCancel, &p.NoiseReduction, &p.VAD, &p.AGC, &p.HandleHook};
    return fields[k];
}

// Takes bits per second and keeps one decimal: 64000 becomes "64.0 Kb/s".
QString BandwidthText(int bandwidth) { return QString::asprintf("%.01f Kb/s", bandwidth / 1000.0); }

} // namespace

CconfigAudio::CconfigAudio() : CConfigPage(IDD) {}

CconfigAudio::~CconfigAudio() = default;

BOOL CconfigAudio::OnInitDialog()
{
    CDialog::OnInitDialog();

    MakeGroup(3240, TranslatedTexts.t_audio_codec_list);
    for (const DeviceSet& set : kSets)
        MakeGroup(set.group, TranslatedTexts.*set.caption);
    MakeGroup(3274, TranslatedTexts.t_audio_ringer);
    MakeGroup(3277, TranslatedTexts.t_audio_feedback);

    MakeImageButton(IDC_UP, QStringLiteral("ConfigUP"));
    MakeImageButton(IDC_DOWN, QStringLiteral("ConfigDOWN"));
    OnCommandId(IDC_UP, [this] { OnCodecUp(); });
    OnCommandId(IDC_DOWN, [this] { OnCodecDown(); });
    OnCommandId(5000, [this] { OnCodecUp(); });
    OnCommandId(5001, [this] { OnCodecDown(); });

    const QString colon = QStringLiteral(":");
    for (int s = 0; s < 3; ++s) {
        const DeviceSet& set = kSets[s];
        MakeSwitch(set.enabledSwitch);
        MakeLabel(set.enabledLabel, QString());
        // s is captured by value because the handler runs long after the loop has ended. Flipping
        // this switch also shows or hides the rest of its column.
        OnCommandId(set.enabledSwitch, [this, s] {
            Flip(kSets[s].enabledSwitch);
            UpdateDeviceColumns();
        });
        MakeLabel(set.micLabel, TranslatedTexts.t_audio_mic + colon);
        MakeLabel(set.speakerLabel, TranslatedTexts.t_audio_speaker + colon);
        MakeCombo(set.mic);
        MakeCombo(set.speaker);
        for (int k = 0; k < 5; ++k) {
            const int id = kProcessing[s][k];
            if (!id)
                continue;
            MakeSwitch(id);
            MakeLabel(set.labels[k], TranslatedTexts.*kProcessingTerms[k]);
            OnCommandId(id, [this, id] { Flip(id); });
        }
    }
    MakeLabel(2071, TranslatedTexts.t_audio_melody + colon);
    MakeCombo(IDC_MELODY);
    MakeImageButton(IDC_PLAY, QStringLiteral("DNDPlayOFF"), QStringLiteral("DNDPlayON"));
    OnCommandId(IDC_PLAY, [this] { OnPlayMelody(); });
    MakeLabel(2072, TranslatedTexts.t_audio_speaker + colon);
    MakeCombo(IDC_RINGER_OUT);
    MakeSwitch(IDC_RING_ON_SET);
    MakeLabel(3276, TranslatedTexts.t_audio_playonaudioset);
    OnCommandId(IDC_RING_ON_SET, [this] {
        Flip(IDC_RING_ON_SET);
        UpdateDeviceColumns();
    });
    MakeLabel(2073, TranslatedTexts.t_audio_ringer_mode + colon);
    MakeCombo(IDC_RINGER_MODE)->addItems({TranslatedTexts.t_default, TranslatedTexts.t_audio_call_waiting,
                                          TranslatedTexts.t_audio_auto_mute});
    // A stored mode outside 0 to 2 falls back to the first entry; the index itself is what
    // SaveSettings writes.
    ComboOf(IDC_RINGER_MODE)->setCurrentIndex(AppSettings.RingerMode >= 0 && AppSettings.RingerMode <= 2 ? AppSettings.RingerMode : 0);
    const std::pair<int, QString TranslatedTextsRecord::*> feedback[3] = {
        {IDC_RINGBACK, &TranslatedTextsRecord::t_audio_ringback},
        {IDC_LOCAL_HOLD, &TranslatedTextsRecord::t_audio_localhold},
        {IDC_LOCAL_BUSY, &TranslatedTextsRecord::t_audio_localbusy}};
    const int feedbackLabels[3] = {3279, 3281, 3283};
    for (int i = 0; i < 3; ++i) {
        MakeSwitch(feedback[i].first);
        MakeLabel(feedbackLabels[i], TranslatedTexts.*feedback[i].second);
        const int id = feedback[i].first;
        OnCommandId(id, [this, id] { Flip(id); });
    }

    // Loading the copy afresh drops codec edits left unsaved by an earlier run of the dialog.
    editedCodecs.count = codecCount;
    for (int i = 0; i < codecCount && i < CodecEntryCapacity; ++i)
        editedCodecs.entries[i] = codecEntries[i];

    m_codecs = new QTreeWidget(this);
    ::SetDlgCtrlID(m_codecs, IDC_CODEC_LIST);
    m_codecs->setRootIsDecorated(false);
    m_codecs->setFont(QFont(QStringLiteral("Verdana"), 12));
    m_codecs->setColumnCount(3);
    m_codecs->setHeaderLabels({TranslatedTexts.t_audio_codec_enabled, TranslatedTexts.t_audio_codec_codec,
                               TranslatedTexts.t_audio_codec_bandwidth});
    m_codecs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_codecs, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { OnClickCodec(m_codecs->indexOfTopLevelItem(item), column); });
    connect(m_codecs, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateMoveButtons(); });
    connect(m_codecs, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdateMoveButtons();
        const QList<QTreeWidgetItem*> sel = m_codecs->selectedItems();
        if (sel.isEmpty())
            return;
        const int s = m_codecs->indexOfTopLevelItem(sel.first());
        QMenu menu(this);
        const QIcon upIcon = MenuIcon(QStringLiteral("Up.png"), QStringLiteral("OnRclickCodec"));
        const QIcon downIcon = MenuIcon(QStringLiteral("Down.png"), QStringLiteral("OnRclickCodec"));
        // The first row gets no "up" and the last no "down"; a list with a single codec leaves the
        // menu empty, and it is then not opened.
        if (s > 0)
            connect(menu.addAction(upIcon, TranslatedTexts.t_move_up), &QAction::triggered, this, [this] { OnCodecUp(); });
        if (s < editedCodecs.count - 1)
            connect(menu.addAction(downIcon, TranslatedTexts.t_move_down), &QAction::triggered, this,
                    [this] { OnCodecDown(); });
        if (!menu.isEmpty())
            menu.exec(m_codecs->viewport()->mapToGlobal(at));
    });

    // Needs every control and m_codecs to exist already, because it uses the result of GetDlgItem
    // without a check.
    LayoutControls();
    FillCodecList();

    for (const DeviceSet& set : kSets) {
        // The distance from the start of the table gives the profile index: 2 for the third set.
        const int type = static_cast<int>(&set - kSets);
        SetOn(set.enabledSwitch, audioProfiles[type].Enabled != 0);
    }
    // For the ringer profile, Enabled holds the state of the "play on audio set" switch rather
    // than that of a device set.
    SetOn(IDC_RING_ON_SET, audioProfiles[AUDIO_RINGER].Enabled != 0);
    SetOn(IDC_RINGBACK, AppSettings.RingbackEnabled);
    SetOn(IDC_LOCAL_HOLD, AppSettings.LocalHoldEnabled);
    SetOn(IDC_LOCAL_BUSY, AppSettings.BusyToneEnabled);

    FillDeviceLists();

    QComboBox* melody = ComboOf(IDC_MELODY);
    // The folder is looked up relative to the current directory, as it is again in OnPlayMelody.
    const QStringList melodies =
        QDir(QStringLiteral("melody")).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Unsorted);
    melody->addItems(melodies);
    melody->setCurrentIndex(melodies.isEmpty() ? -1 : 0);
    // The ringer profile keeps the melody's file name in InputName. Entry 0 is already chosen as
    // the fallback, so the search can start at 1.
    for (int i = 1; i < melodies.size(); ++i)
        if (melodies[i] == audioProfiles[AUDIO_RINGER].InputName)
            melody->setCurrentIndex(i);

    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 5; ++k)
            if (kProcessing[s][k])
                SetOn(kProcessing[s][k], *ProcessingField(audioProfiles[s], k) != 0);
    // Reads the enable switches, so it must come after they have been set from the profiles.
    UpdateDeviceColumns();
    return TRUE;
}

void CconfigAudio::FillDeviceLists()
{
    // Entries are appended without clearing the lists, so this is meant to run once for a page,
    // from OnInitDialog.
    const QStringList inputs = WaveInputDeviceNames();
    const QStringList outputs = WaveOutputDeviceNames();
    for (int s = 0; s < 3; ++s) {
        QComboBox* mic = ComboOf(kSets[s].mic);
        QComboBox* spk = ComboOf(kSets[s].speaker);
        mic->addItem(TranslatedTexts.t_default);
        mic->addItems(inputs);
        spk->addItem(TranslatedTexts.t_default);
        spk->addItems(outputs);
    }
    QComboBox* ringer = ComboOf(IDC_RINGER_OUT);
    // This list has one entry more in front than the others: 0 is disabled, 1 the default and 2
    // the first device. OnPlayMelody relies on these positions.
    ringer->addItems({TranslatedTexts.t_disabled, TranslatedTexts.t_default});
    ringer->addItems(outputs);

    // The default entry first, then the last entry carrying the stored name.
    auto choose = [](QComboBox* list, int defaultIndex, const QString& name) {
        // A stored name that matches no entry, such as that of an unplugged device, leaves the
        // default selected.
        list->setCurrentIndex(defaultIndex);
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i) == name)
                list->setCurrentIndex(i);
    };
    for (int s = 0; s < 3; ++s) {
        choose(ComboOf(kSets[s].speaker), 0, audioProfiles[s].OutputName);
        choose(ComboOf(kSets[s].mic), 0, audioProfiles[s].InputName);
    }
    choose(ringer, 1, audioProfiles[AUDIO_RINGER].OutputName);
}

void CconfigAudio::OnShowPage()
{
    // Rebuilding the list drops its selection, so the move buttons have to be brought up to date
    // afterwards.
    FillCodecList();
    UpdateMoveButtons();
    UpdateDeviceColumns();
}

void CconfigAudio::LayoutControls()
{
    const int m = 7;
    const int P = (parentWidget() ? parentWidget()->width() : 800) - 4 * m;
    CThemeFiles files;
    files.CurrentFolder();
    // Sizes come from the theme's images, with 24 by 24 as the fallback, so that a missing image
    // does not collapse the layout.
    QRect a = files.ImageRect(QStringLiteral("ConfigADD"));
    if (a.isEmpty())
        a = QRect(0, 0, 24, 24);
    QRect sw = files.ImageRect(QStringLiteral("ActiveOFF"));
    if (sw.isEmpty())
        sw = QRect(0, 0, 24, 24);
    const int aw = a.width(), ah = a.height(), sh = sw.height();
    // With 24-pixel buttons the list is 120 high and starts at 21, and the group of 148 leaves a
    // margin of 7 below it.
    GetDlgItem(3240)->setGeometry(0, 0, P, 5 * ah + 4 * m);
    m_codecs->setGeometry(m, 3 * m, P - 3 * m - aw, 5 * ah);
    m_codecs->setColumnWidth(0, m_codecs->width() * 14 / 100);
    m_codecs->setColumnWidth(1, m_codecs->width() * 43 / 100);
    GetDlgItem(IDC_UP)->setGeometry(2 * m + m_codecs->width(), 3 * m, aw, ah);
    GetDlgItem(IDC_DOWN)->setGeometry(2 * m + m_codecs->width(), 3 * m + ah, aw, ah);

    const int T = 5 * ah + 5 * m;
    // Base width of the four columns, which start C + 2 * m apart. With P = 772, C is 182 and the
    // columns start at 0, 196, 392 and 588.
    const int C = (P - 6 * m) / 4;
    // Leaves room for five processing switches in each set, so the three groups stay equally high
    // although the third has only four.
    const int groupHeight = 13 * m + 56 + 5 * sh + 40;
    auto switchAt = [&](int id, int label, int x, int y) {
        GetDlgItem(id)->move(x, y);
        // Centres the 14-pixel label on the switch: with a switch 24 high it sits 5 pixels lower.
        if (label)
            GetDlgItem(label)->setGeometry(x + sw.width() + m, y + (sh - 14) / 2, C - sw.width() - 2 * m, 14);
    };
    for (int s = 0; s < 3; ++s) {
        const int x = s * (C + 2 * m);
        GetDlgItem(kSets[s].group)->setGeometry(x, T, C + m, groupHeight);
        int y = T + 3 * m;
        switchAt(kSets[s].enabledSwitch, kSets[s].enabledLabel, x + m, y);
        y += sh + 2;
        GetDlgItem(kSets[s].micLabel)->setGeometry(x + m, y, 124, 14);
        GetDlgItem(kSets[s].mic)->setGeometry(x + m, y + 14, std::min(160, C - m), 22);
        y += 36 + m + 2;
        GetDlgItem(kSets[s].speakerLabel)->setGeometry(x + m, y, 124, 14);
        GetDlgItem(kSets[s].speaker)->setGeometry(x + m, y + 14, std::min(160, C - m), 22);
        y += 36 + 2 * m;
        for (int k = 0; k < 5; ++k) {
            // Skipped before y advances, so a missing switch leaves no gap.
            if (!kProcessing[s][k])
                continue;
            switchAt(kProcessing[s][k], kSets[s].labels[k], x + m, y);
            y += sh + 2;
        }
    }
    const int x = 3 * (C + 2 * m);
    const int ringerHeight = sh + 10 * m + 84 + 30;
    GetDlgItem(3274)->setGeometry(x, T, C + m, ringerHeight);
    int y = T + 3 * m;
    GetDlgItem(2071)->setGeometry(x + m, y, 124 - sw.width() - m, 14);
    GetDlgItem(IDC_PLAY)->move(x + m + 124 - sw.width(), y);
    y += sh;
    GetDlgItem(IDC_MELODY)->setGeometry(x + m, y, std::min(160, C - m), 22);
    y += 24;
    GetDlgItem(2072)->setGeometry(x + m, y, 124, 14);
    GetDlgItem(IDC_RINGER_OUT)->setGeometry(x + m, y + 14, std::min(160, C - m), 22);
    y += 38;
    switchAt(IDC_RING_ON_SET, 3276, x + m, y);
    y += sh + 2;
    GetDlgItem(2073)->setGeometry(x + m, y, 124, 14);
    GetDlgItem(IDC_RINGER_MODE)->setGeometry(x + m, y + 14, std::min(160, C - m), 22);
    const int fy = T + ringerHeight + m;
    // Reaches down to the bottom of the device groups but always keeps room for three switches.
    // With switches 24 high, 92 pixels would remain and the minimum of 100 wins.
    GetDlgItem(3277)->setGeometry(x, fy, C + m, std::max(T + groupHeight - fy, 3 * sh + 4 * m));
    y = fy + 3 * m;
    switchAt(IDC_RINGBACK, 3279, x + m, y);
    switchAt(IDC_LOCAL_HOLD, 3281, x + m, y + sh);
    switchAt(IDC_LOCAL_BUSY, 3283, x + m, y + 2 * sh);
    FitLabels();
}

void CconfigAudio::FillCodecList()
{
    CThemeFiles files;
    files.CurrentFolder();
    const QIcon on(files.FilePath(QStringLiteral("images/MonitorON.bmp")));
    const QIcon off(files.FilePath(QStringLiteral("images/MonitorOFF.bmp")));
    // Clearing also loses the selected row; OnCodecUp and OnCodecDown select it again themselves.
    m_codecs->clear();
    for (int i = 0; i < editedCodecs.count; ++i) {
        const CodecEntry& c = editedCodecs.entries[i];
        auto* item = new QTreeWidgetItem(m_codecs, {QStringLiteral(" "), c.Name, BandwidthText(c.Bandwidth)});
        item->setIcon(0, c.Enabled ? on : off);
        item->setData(0, Qt::UserRole, c.Enabled ? 1 : 0);
    }
}

void CconfigAudio::UpdateMoveButtons()
{
    const QList<QTreeWidgetItem*> sel = m_codecs->selectedItems();
    // -1 stands for no selection, which the tests below treat as no move possible in either
    // direction.
    const int s = sel.isEmpty() ? -1 : m_codecs->indexOfTopLevelItem(sel.first());
    auto* up = qobject_cast<CGdipButton*>(GetDlgItem(IDC_UP));
    auto* down = qobject_cast<CGdipButton*>(GetDlgItem(IDC_DOWN));
    // State 2 marks a move that is not possible. s <= 0 covers both the first row and no
    // selection.
    up->SetState(s <= 0 ? 2 : 0);
    down->SetState(s >= 0 && s < editedCodecs.count - 1 ? 0 : 2);
    up->update();
    down->update();
}

void CconfigAudio::SelectCodec(int row)
{
    // A row outside the list yields a null item and changes nothing.
    if (QTreeWidgetItem* item = m_codecs->topLevelItem(row)) {
        m_codecs->setCurrentItem(item);
        item->setSelected(true);
        m_codecs->scrollToItem(item);
    }
}

void CconfigAudio::OnCodecUp()
{
    const QList<QTreeWidgetItem*> sel = m_codecs->selectedItems();
    const int s = sel.isEmpty() ? -1 : m_codecs->indexOfTopLevelItem(sel.first());
    if (s > 0) {
        // The table is changed first and the list rebuilt from it. Selecting the codec at its new
        // row lets repeated presses carry the same one further: from row 3 to 2, then to 1.
        std::swap(editedCodecs.entries[s], editedCodecs.entries[s - 1]);
        FillCodecList();
        SelectCodec(s - 1);
    }
    m_codecs->setFocus();
    UpdateMoveButtons();
}

void CconfigAudio::OnCodecDown()
{
    const QList<QTreeWidgetItem*> sel = m_codecs->selectedItems();
    const int s = sel.isEmpty() ? -1 : m_codecs->indexOfTopLevelItem(sel.first());
    // The last row has no successor to swap with, and -1 for no selection is ruled out first.
    if (s >= 0 && s < m_codecs->topLevelItemCount() - 1) {
        std::swap(editedCodecs.entries[s], editedCodecs.entries[s + 1]);
        FillCodecList();
        SelectCodec(s + 1);
    }
    m_codecs->setFocus();
    UpdateMoveButtons();
}

void CconfigAudio::OnClickCodec(int row, int column)
{
    // Only a click in the first column toggles the codec; elsewhere it just selects. The item is
    // updated in place instead of refilling the list, which keeps the selection.
    if (row >= 0 && row < editedCodecs.count && column == 0) {
        CodecEntry& c = editedCodecs.entries[row];
        c.Enabled = !c.Enabled;
        CThemeFiles files;
        files.CurrentFolder();
        QTreeWidgetItem* item = m_codecs->topLevelItem(row);
        item->setIcon(0, QIcon(files.FilePath(c.Enabled ? QStringLiteral("images/MonitorON.bmp")
                                                         : QStringLiteral("images/MonitorOFF.bmp"))));
        item->setData(0, Qt::UserRole, c.Enabled ? 1 : 0);
    }
    UpdateMoveButtons();
}

void CconfigAudio::OnPlayMelody()
{
    auto* play = qobject_cast<CGdipButton*>(GetDlgItem(IDC_PLAY));
    // State 1 means that the preview was switched on, so a second press stops it and ends here.
    if (play->GetState() == 1) {
        play->SetState(0);
        play->update();
        if (m_preview)
            m_preview->Stop();
        return;
    }
    if (m_preview && m_preview->isPlaying())
        return;
    play->SetState(1);
    play->update();
    // Turns the list position into a device number: 0 (disabled) gives -2, 1 (default) gives -1
    // and 2 gives device 0.
    const int device = ComboOf(IDC_RINGER_OUT)->currentIndex() - 2;
    if (device < -1)
        return; // the disabled entry: the preview stays silent
    // A device no longer listed plays on the default one.
    m_preview = std::make_unique<CWave>();
    // The list was filled when the page was created, so the number is checked against the devices
    // present now: with two devices left, number 2 becomes -1.
    m_preview->SetDevice(device < AudioDeviceList::Devices(false).size() ? device : -1);
    if (m_preview->Load(QDir::current().filePath(QStringLiteral("melody/") + TextOf(IDC_MELODY))))
        m_preview->Play(true);
}

void CconfigAudio::UpdateDeviceColumns()
{
    for (int s = 0; s < 3; ++s) {
        const DeviceSet& set = kSets[s];
        // The switch alone decides what is visible. Hidden controls keep their values and
        // SaveSettings still reads them, so a disabled set does not lose its devices and options.
        const bool on = IsOn(set.enabledSwitch);
        SetText(set.enabledLabel, on ? TranslatedTexts.t_enabled : TranslatedTexts.t_disabled);
        ShowIds({set.mic, set.micLabel, set.speaker, set.speakerLabel}, on);
        for (int k = 0; k < 5; ++k)
            if (kProcessing[s][k])
                ShowIds({kProcessing[s][k], set.labels[k]}, on);
    }
}

bool CconfigAudio::SaveSettings()
{
    // The profiles as the controls give them.
    AudioProfile profiles[AudioProfileCount];
    // Starting from the running profiles carries over what the page has no control for, such as
    // the input and output levels and HandleHook of the third set.
    for (int t = 0; t < AudioProfileCount; ++t)
        profiles[t] = audioProfiles[t];
    auto pick = [](QComboBox* list, int& id, QString& name) {
        // Stores the list position together with the name. OnInitDialog finds the entry again by
        // name, so a changed device order does not select the wrong one. With nothing selected the
        // position is -1 and the name empty.
        id = list->currentIndex();
        name = id >= 0 ? list->currentText().left(SettingTextMax) : QString();
    };
    for (int s = 0; s < 3; ++s) {
        AudioProfile& p = profiles[s];
        p.Enabled = IsOn(kSets[s].enabledSwitch) ? 1 : 0;
        pick(ComboOf(kSets[s].mic), p.InputId, p.InputName);
        pick(ComboOf(kSets[s].speaker), p.Outputid, p.OutputName);
        for (int k = 0; k < 5; ++k)
            if (kProcessing[s][k])
                *ProcessingField(p, k) = IsOn(kProcessing[s][k]) ? 1 : 0;
    }
    AudioProfile& ringer = profiles[AUDIO_RINGER];
    ringer.Enabled = IsOn(IDC_RING_ON_SET) ? 1 : 0;
    // The ringer has no input device; its InputName carries the melody file instead.
    ringer.InputId = -1;
    ringer.InputName = TextOf(IDC_MELODY).left(SettingTextMax);
    pick(ComboOf(IDC_RINGER_OUT), ringer.Outputid, ringer.OutputName);
    const int ringerMode = ComboOf(IDC_RINGER_MODE)->currentIndex();
    const bool ringback = IsOn(IDC_RINGBACK);
    const bool localHold = IsOn(IDC_LOCAL_HOLD);
    const bool busyTone = IsOn(IDC_LOCAL_BUSY);

    ConfigStore store(QStringLiteral("Config.sqlite"), QStringLiteral("SaveAudioSettings"));
    // The device set marked for the next start keeps its mark.
    QStringList marked;
    bool ok = false;
    // Must be read before the Audio rows are deleted below, since the mark is stored in them. The
    // types come back as text, so "1" here marks the second profile when the rows are written
    // again.
    marked = store.Column(QStringLiteral("SELECT Type FROM Audio WHERE SelectedStart = 1"), {}, &ok);
    // Both tables are emptied and rewritten inside one transaction, together with the single
    // settings. The results of the single statements are not looked at here; Commit alone decides.
    store.Begin();
    store.Exec(QStringLiteral("DELETE FROM Codec"));
    // The INSERT names no position column, so the codec order chosen on the page is passed on only
    // by the order of insertion.
    for (int i = 0; i < editedCodecs.count; ++i) {
        const CodecEntry& c = editedCodecs.entries[i];
        store.Exec(QStringLiteral("INSERT INTO Codec (Name, Bandwidth, Enabled) VALUES (?, ?, ?)"),
                   {c.Name, QString::number(c.Bandwidth), c.Enabled ? QStringLiteral("1") : QStringLiteral("0")});
    }
    store.Exec(QStringLiteral("DELETE FROM Audio"));
    for (int t = 0; t < AudioProfileCount; ++t) {
        const AudioProfile& p = profiles[t];
        // The values are bound by position and must follow the column list, where AGC comes before
        // NoiseReduction, unlike in the switch order.
        store.Exec(QStringLiteral("INSERT INTO Audio (Type, Enabled, InputId, InputName, InputLevel, Outputid, "
                                  "OutputName, OutputLevel, EchoCancel, AGC, NoiseReduction, VAD, HandleHook, "
                                  "SelectedStart) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {t, p.Enabled, p.InputId, p.InputName, p.InputLevel, p.Outputid, p.OutputName, p.OutputLevel,
                    p.EchoCancel, p.AGC, p.NoiseReduction, p.VAD, p.HandleHook,
                    marked.contains(QString::number(t)) ? 1 : 0});
    }
    store.UpdateSetting(QStringLiteral("RingerMode"), ringerMode);
    store.UpdateSetting(QStringLiteral("RingbackEnabled"), ringback ? 1 : 0);
    store.UpdateSetting(QStringLiteral("LocalHoldEnabled"), localHold ? 1 : 0);
    store.UpdateSetting(QStringLiteral("BusyToneEnabled"), busyTone ? 1 : 0);
    // Returning here leaves the running settings as they were, and the page keeps its edits for
    // another try.
    if (!store.Commit()) {
        AppLog(QStringLiteral("SaveAudioSettings"), QStringLiteral("The audio settings were not saved"));
        return false;
    }

    // From here on the running program takes over what was stored. Doing this before the commit
    // would let memory and database differ after a failure.
    codecCount = editedCodecs.count;
    for (int i = 0; i < editedCodecs.count; ++i)
        codecEntries[i] = editedCodecs.entries[i];
    for (int t = 0; t < AudioProfileCount; ++t)
        audioProfiles[t] = profiles[t];
    AppSettings.RingerMode = ringerMode;
    AppSettings.RingbackEnabled = ringback;
    AppSettings.LocalHoldEnabled = localHold;
    AppSettings.BusyToneEnabled = busyTone;
    return true;
}
