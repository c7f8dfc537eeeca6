#include "history/cLastCall.h"

cLastCall::cLastCall(QWidget* parent) : CDialog(173, parent)
{
    setWindowFlags(Qt::Widget);
}

void cLastCall::RefreshList() {}
void cLastCall::ClearSelection() {}
void cLastCall::EnableSaveNote(bool) {}
int cLastCall::FindRowById(int) const { return -1; }
void cLastCall::SetNoteIcon(int, bool) {}
