// The Recent tab: the calls of the call log with their notes.
#pragma once

#include "platform/CDialog.h"

class cLastCall : public CDialog {
    Q_OBJECT
public:
    explicit cLastCall(QWidget* parent = nullptr);

    void RefreshList();
    void ClearSelection();
    void EnableSaveNote(bool enable);
    int FindRowById(int id) const;
    void SetNoteIcon(int row, bool on);
};
