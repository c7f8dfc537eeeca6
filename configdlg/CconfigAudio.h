// CconfigAudio: the Audio page of the configuration dialog. For handset,
// headset and hands-free: in use or not, microphone, speaker and voice
// processing; for the ringer: melody, output, playing on the audio set and the
// ringer mode; three feedback tones; the order and enable flags of the codecs.
// The save rewrites the Audio and Codec tables and four Settings rows in one
// transaction (keeping the SelectedStart mark of every Audio row), then the
// in-memory profiles, codec table and settings.
#pragma once

#include "configdlg/CConfigPage.h"
#include "foundation/ConfigTables.h"

#include <memory>

class CWave;
class QTreeWidget;

// The page's working copy of the codec table.
struct EditedCodecTable {
    int count = 0;
    CodecEntry entries[CodecEntryCapacity];
};
extern EditedCodecTable editedCodecs;

class CconfigAudio : public CConfigPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 146;
    enum ControlId {
        IDC_CODEC_LIST = 2085, IDC_UP = 2030, IDC_DOWN = 2031,
        IDC_HANDSET_ON = 3242, IDC_HANDSET_MIC = 2020, IDC_HANDSET_SPK = 2021,
        IDC_HEADSET_ON = 3253, IDC_HEADSET_MIC = 2022, IDC_HEADSET_SPK = 2023,
        IDC_HANDSFREE_ON = 3264, IDC_HANDSFREE_MIC = 2024, IDC_HANDSFREE_SPK = 2025,
        IDC_MELODY = 2026, IDC_PLAY = 2134, IDC_RINGER_OUT = 2027, IDC_RING_ON_SET = 3275, IDC_RINGER_MODE = 2028,
        IDC_RINGBACK = 3278, IDC_LOCAL_HOLD = 3280, IDC_LOCAL_BUSY = 3285,
    };
    // The processing switches of a set: echo, noise, voice, gain, hook (0: none).
    static const int kProcessing[3][5];

    CconfigAudio();
    ~CconfigAudio() override;

    bool SaveSettings() override;

    void FillCodecList();
    void UpdateMoveButtons();
    void UpdateDeviceColumns();
    void OnCodecUp();
    void OnCodecDown();
    // A click on a codec row: column 0 turns its enable flag over.
    void OnClickCodec(int row, int column);
    void OnPlayMelody();
    QTreeWidget* CodecList() const { return m_codecs; }

protected:
    BOOL OnInitDialog() override;
    void OnShowPage() override;

private:
    void LayoutControls();
    void FillDeviceLists();
    void SelectCodec(int row);

    QTreeWidget* m_codecs = nullptr;
    std::unique_ptr<CWave> m_preview; // the melody played in a loop on the ringer's output
};
