// CForward: the "Do Not Disturb" dialog. The Settings page chooses how
// incoming calls are treated - available, busy, forwarded to a number or taken
// by the answering machine with a recorded greeting - and when (always or
// only while a line is busy); the Messages page lists the answering machine's
// messages. OK stores the choice, puts the chosen greeting in place and
// applies the operator status; it never calls the SIP engine itself.
#pragma once

#include "platform/CDialog.h"

#include <QBrush>
#include <QFont>
#include <QStringList>

class CGdipButton;
class QComboBox;
class QLabel;
class QTreeWidget;

// The page (0 Settings, 1 Messages) and the status being edited (0, 1, 3, 4)
// of the dialog that is open; both start afresh at every opening.
extern int dndPage;
extern int dndMode;

class CForward : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 156;
    enum ControlId {
        IDC_TAB_SETTINGS = 3222,
        IDC_TAB_MESSAGES = 3223,
        IDC_STANDARD = 3209,
        IDC_BUSY = 3210,
        IDC_TRANSFER = 3211,
        IDC_MESSAGEBOX = 3212,
        IDC_READY_LABEL = 3215,
        IDC_DND_STATUS = 2145,
        IDC_BUSY_LABEL = 3214,
        IDC_REDIRECT_LABEL = 3213,
        IDC_MSGBOX_LABEL = 3216,
        IDC_TO_NUMBER_LABEL = 3220,
        IDC_FORWARD_NUMBER = 2142,
        IDC_PLAYED_LABEL = 3218,
        IDC_GREETING = 2143,
        IDC_PLAY_GREETING = 2134,
        IDC_RECORD = 2135,
        IDC_DELETE_GREETING = 1203,
        IDC_RECORD_LIMIT = 2144,
        IDC_REC_LIST = 2157,
        IDC_PLAY_REC = 2136,
        IDC_DELETE_REC = 1204,
    };
    // Commands of the message list's menu ("Stop" is ID_WAVE_DONE).
    static constexpr int ID_REC_DELETE = 5004;
    static constexpr int ID_REC_PLAY = 5008;

    explicit CForward(QWidget* parent = nullptr);
    ~CForward() override;

    // The order of the message list (3 Date, newest first, after construction).
    int sortColumn = 3;
    bool sortDescending = true;

    // Settings page.
    void OnBnClickedOk();
    void OnBnClickedStandard();
    void OnBnClickedBusy();
    void OnBnClickedTransfer();
    void OnBnClickedMessageBox();
    void OnBnClickedSettings();
    void OnBnClickedMessages();
    void ShowPage(int page, int mode);

    // Greetings.
    void OnBnClickedPlayGreeting();
    void OnBnClickedRecord();
    void OnBnClickedDeleteGreeting();
    // Refills the greeting chooser; the reference is selected when it exists,
    // else the first greeting.
    void FillGreetings(const QString& reference);

    // Received messages.
    void OnBnClickedPlayRec();
    void OnBnClickedDeleteRec();
    void OnWaveDone();
    void OnColumnclickReclist(int column);
    void OnItemchangedReclist();
    void FillRecList();
    void UpdateRecButtons();
    // The items of the list's context menu for the current selection.
    QStringList RecMenuItems() const;

    CGdipButton* Button(int id) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnBnClickedOk(); }
    // Every way the dialog ends stops its sound, so no end-of-sound notice is
    // left for a closed dialog.
    void done(int result) override;

private:
    // Gives the lists, the choices and the labels the room their texts need
    // in their fonts: the message list's columns take their contents' width
    // and the dialog grows (within the screen) until they and the choices
    // fit; then everything is placed again.
    void FitToTexts();
    // The message list's columns at their contents' width, the file column
    // filling what is left.
    void FitRecColumns();
    // The width a list of choices needs for its longest entry, at least
    // least, at most the room up to the dialog's right margin from x.
    int ChoiceWidth(int id, int least, int x) const;
    // The width a label needs for its text, at least least.
    int LabelWidth(int id, int least) const;
    void CreateControls();
    void LoadTheme();
    void CenterDialog();
    void LayoutControls();
    void LayoutTransferRow();
    void LayoutMessageBoxRows();
    void UpdateModeButtons();
    void FillSelectors();
    void SetUpRecList();
    void UpdateSortHeader();
    void OnMRClickReclist(const QPoint& pos);
    void SetButtons(std::initializer_list<int> ids, int state);
    int SelectedRecRow() const;
    void StopSound();
    // Plays a file once on the output device of the audio profile in use;
    // false when it could not be loaded.
    bool StartSound(const QString& path);
    bool PlayerBusy() const;

    QBrush m_brush;
    QFont m_font;
    QComboBox* m_dndStatus = nullptr;
    QComboBox* m_forwardNumber = nullptr;
    QComboBox* m_greeting = nullptr;
    QComboBox* m_recordLimit = nullptr;
    QTreeWidget* m_recList = nullptr;
    int m_height = 0;
    // 600, or wider when the texts of the lists need it (up to the screen).
    int m_width = 600;
};
