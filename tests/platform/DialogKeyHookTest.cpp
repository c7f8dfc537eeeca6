// The key hook of the dialogs: each key press reaches its dialog's
// PreTranslateMessage once, however far up Qt passes a press that a child
// ignores, and a press that it takes goes no further.
#include "platform/CDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class CountingDialog : public CDialog {
public:
    BOOL PreTranslateMessage(QKeyEvent* key) override
    {
        seen.push_back(key->key());
        return key->key() == Qt::Key_F5 ? TRUE : FALSE;
    }
    // Escape reaching the dialog must not close it between the cases.
    void OnCancel() override {}
    std::vector<int> seen;
};

struct KeyCase {
    const char* label;
    Qt::Key key;
};

} // namespace

TEST(DialogKeyHook, EachPressIsTranslatedOnceWhereverItGoes)
{
    CountingDialog dlg;
    // An edit two levels below the dialog: what it ignores goes to the
    // panel, then to the dialog.
    auto* panel = new QWidget(&dlg);
    auto* edit = new QLineEdit(panel);
    auto* note = new QPlainTextEdit(&dlg);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(panel);
    layout->addWidget(note);
    dlg.show();
    QApplication::setActiveWindow(&dlg);

    const KeyCase cases[] = {
        {"escape, ignored by the edit", Qt::Key_Escape},
        {"F2, ignored by the edit", Qt::Key_F2},
        {"a letter, taken by the edit", Qt::Key_A},
        {"F5, taken by the hook", Qt::Key_F5},
    };
    for (QWidget* to : {static_cast<QWidget*>(edit), static_cast<QWidget*>(note)}) {
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.label);
            to->setFocus();
            dlg.seen.clear();
            QTest::keyClick(to, c.key);
            EXPECT_EQ(dlg.seen, std::vector<int>{c.key});
        }
    }
    // Two presses in a row, the second sent to the dialog itself: both count.
    dlg.seen.clear();
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.seen, (std::vector<int>{Qt::Key_Escape, Qt::Key_Escape}));
    // F5 taken by the hook never reaches the edit.
    edit->clear();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->text(), "b");
}
