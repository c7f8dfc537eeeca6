// cEditContact: the modal "Edit Contact" dialog that adds a contact to the
// address book or changes one, at the source and in the in-memory copy under
// the same ID.
#pragma once

#include "contacts/ContactInfo.h"
#include "platform/CDialog.h"

#include <QFont>

class CGdipButton;
class QLineEdit;

class cEditContact : public CDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_FIRST_NAME = 1207,
        IDC_LAST_NAME = 1208,
        IDC_COMPANY = 3181,
        IDC_DEPARTMENT = 3182,
        IDC_JOBTITLE = 3183,
        IDC_NOTES = 3184,
        IDC_NUMBER = 1209,
        IDC_MOBILE = 1215,
        IDC_OFFICE = 1218,
        IDC_HOME = 1219,
    };
    // Longest texts kept on save.
    static constexpr int kTextMax = 253;
    static constexpr int kNotesMax = 8191;
    static constexpr int kNumberMax = 19;

    cEditContact(QWidget* parent, int contactId, bool addMode, const QString& presetName,
                 const QString& presetSecondName, const QString& presetCompany, const QString& presetNumber);
    ~cEditContact() override;

    void OnBnClickedOk();
    void UpdateOkState();
    QLineEdit* Edit(int id) const;
    CGdipButton* OkButton() const { return m_ok; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnBnClickedOk(); }

private:
    void LoadTheme();
    void LoadContact();
    void PlaceControls();
    ContactInfo ReadEdits() const;
    // Writes the contact; false (after telling the operator) when it was not
    // stored and the dialog stays open.
    bool Save(const ContactInfo& contact);
    void resizeEvent(QResizeEvent* e) override;

    bool addMode;
    int contactId;
    QString presetName, presetSecondName, presetCompany, presetNumber;
    // The row as loaded in edit mode: what the dialog does not show is kept.
    ContactInfo loaded;
    QFont textFont;
    CGdipButton* m_ok = nullptr;
    CGdipButton* m_cancel = nullptr;
};
