// What the BLF import dialogs share: the theme's colours and fonts, OK and
// Cancel image buttons, on/off switches with their labels, the options every
// imported entry receives (show switches, pickup, barge-in, accounts, modes),
// the progress box of a long import, and the file and question boxes, which
// tests answer through hooks.
#pragma once

#include "blf/BlfCsvFile.h"
#include "platform/CDialog.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <functional>

class CGdipButton;
class MessageProgressBar;
class QComboBox;
class QLabel;
class QLineEdit;

class BlfImportDialog : public CDialog {
    Q_OBJECT
public:
    // Control ids of the options, as every import dialog numbers them.
    enum OptionId {
        IDC_IMP_SHOW_EXT = 3236, IDC_IMP_SHOW_LABEL = 3233, IDC_IMP_SHOW_LABEL2 = 3235, IDC_IMP_PICKUP = 3228,
        IDC_IMP_BARGEIN = 3231, IDC_IMP_MONITOR_ACCOUNT = 2041, IDC_IMP_DIAL_ACCOUNT = 2042,
        IDC_IMP_MONITOR_MODE = 2045, IDC_IMP_DIAL_MODE = 2046, IDC_IMP_DELETE = 3265, IDC_IMP_DELETE_LABEL = 3266,
        IDC_IMP_FOUND = 3272, IDC_IMP_BROWSE = 3264, IDC_IMP_FILE = 3263,
    };

    // accountNames: the configuration dialog's accounts in table order.
    BlfImportDialog(UINT templateId, QStringList accountNames);

    // A switch is on in state 0.
    bool IsOn(int id) const;
    void SetOn(int id, bool on);

    // The options of the dialog's controls (the switches it does not have
    // count as off).
    BlfImportOptions Options() const;

    // Answers a question (IDOK to go on); the configuration page passes its
    // themed box. Without one the themed alert is shown.
    std::function<int(const QString& caption, const QString& text)> confirm;

    // Chooses a file to open (save false) or to write; an empty text when the
    // operator cancels. Tests set it; empty: the platform's file box.
    using FileChooser = std::function<QString(QWidget* owner, const QString& title, bool save)>;
    static void SetFileChooser(FileChooser chooser);
    static QString ChooseFile(QWidget* owner, const QString& title, bool save);

    // Milliseconds the progress box is given to paint before an import runs
    // (its own delay when negative).
    static int progressDelayMs;

protected:
    BOOL OnInitDialog() override;

    QLabel* MakeLabel(int id, const QString& text);
    QLineEdit* MakeEdit(int id);
    QComboBox* MakeCombo(int id);
    CGdipButton* MakeSwitch(int id, const QString& term, bool on);
    // The five option switches (those whose term is not empty), the account
    // lists and the mode lists; their placement from top.
    void MakeOptions(bool withLabel2);
    int LayoutOptions(int top);
    // OK and Cancel at the bottom, centred; the client width and height.
    void LayoutButtons(int width, int height);
    int Ask(const QString& caption, const QString& text);
    // After a click has turned a switch over.
    virtual void OnSwitchChanged(int id) { Q_UNUSED(id); }
    // The label beside a switch.
    static int SwitchLabelId(int id);

    // Opens the themed progress box over the import and keeps this dialog
    // disabled until EndProgress.
    MessageProgressBar* BeginProgress(const QString& caption, int maximum);
    void EndProgress(MessageProgressBar* progress);

    QColor m_background;
    QColor m_textColor;
    QFont m_font;
    QStringList m_accountNames;
    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
    bool m_withLabel2 = true;
    int m_switchWidth = 24, m_switchHeight = 24;
};
