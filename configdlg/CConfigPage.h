// CConfigPage: what every page of the configuration dialog shares. A page is
// a child dialog that fills its controls when it is created, saves on the
// save command (WM_COMMAND IDOK) and stays open; Enter and Escape typed in it
// neither save nor hide it. It also builds the page's controls: labels,
// boxes, lists, group boxes and the on/off switches of the theme.
#pragma once

#include "platform/CDialog.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSet>
#include <QString>

class CGdipButton;
class CXGroupBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CConfigPage : public CDialog {
    Q_OBJECT
public:
    explicit CConfigPage(UINT templateId);

    // Notification of a list of choices whose selection changed.
    static constexpr UINT CBN_SELCHANGE = 1;

    // Writes the page to the databases and, once they hold it, to memory;
    // true when everything was stored.
    virtual bool SaveSettings() = 0;
    // The first mistake in the page's fields that would keep it from saving,
    // empty when it can save. Asked of every page before any page saves.
    virtual QString CheckSettings() const { return QString(); }
    // The result of the last save command (true before any).
    bool LastSaveSucceeded() const { return m_lastSave; }

    // A switch is on in state 0 (main image).
    bool IsOn(int id) const;
    void SetOn(int id, bool on);

protected:
    void OnOK() override;     // the save command
    void OnCancel() override; // Escape: the page stays
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Runs each time the page is shown.
    virtual void OnShowPage() {}

    enum EditKind { TextEdit, NumberEdit, PasswordEdit };
    QLabel* MakeLabel(int id, const QString& text);
    QLineEdit* MakeEdit(int id, EditKind kind = TextEdit);
    QComboBox* MakeCombo(int id);
    CXGroupBox* MakeGroup(int id, const QString& caption);
    // An image button with the theme images (main, alternate); a missing
    // image is logged once per page under "LoadTheme".
    CGdipButton* MakeImageButton(int id, const QString& mainImage, const QString& alternateImage = QString());
    CGdipButton* MakeSwitch(int id) { return MakeImageButton(id, QStringLiteral("ActiveON"), QStringLiteral("ActiveOFF")); }
    // A menu picture of the theme's "images" folder; a missing one is logged
    // under the tag as "File Not Found: <file>" and gives an empty icon.
    static QIcon MenuIcon(const QString& file, const QString& tag);
    // Turns a switch over (state 0 becomes 1, anything else 0) and redraws it.
    void Flip(int id);
    // Gives every label the room its text needs in its font: wider as far as
    // the frame around it (or the page) and the next visible control on its
    // row allow, as tall as a line of the font; a text that still does not
    // fit is set in a smaller font. Run after every layout change.
    void FitLabels();

    // Decimal value of a box's or list's text, 0 when empty.
    int NumberOf(int id) const;
    QString TextOf(int id) const;
    void SetText(int id, const QString& text);
    QComboBox* ComboOf(int id) const;
    void ShowIds(std::initializer_list<int> ids, bool show);

    QColor m_background;
    QColor m_textColor;
    QFont m_pageFont;

private:
    bool m_lastSave = true;
    QSet<QString> m_missingImages;
};
