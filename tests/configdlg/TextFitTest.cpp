// Texts at the shipped theme's sizes, in the real main window: no visible
// label, switch caption, frame title or column header of the configuration
// pages and of the Recent tab is cut (its text, measured in its own font, fits
// the room the widget gives it), the Recent list shows its times and
// durations whole, and no two visible input controls of a page overlap or
// cross the frame they sit in. With QV_SCREENSHOT_DIR set, every checked view
// is also written there as a PNG.
#include "ConfigTestSupport.h"

#include "configdlg/CAccount.h"
#include "configdlg/CconfigDlg.h"
#include "configdlg/Cnetwork.h"
#include "console/CTarnixDlg.h"
#include "contacts/cContact.h"
#include "controls/CGdipButton.h"
#include "controls/CXGroupBox.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "history/CForward.h"
#include "history/cLastCall.h"
#include "sipengine/TimerIds.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The class name with the control ID tells widgets apart in a failure message even when they carry
// no text.
QString nameOf(const QWidget* w)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className())).arg(::GetDlgCtrlID(w));
}

// Measures text with line breaks as a block: the widest line sets the width, and the height is one
// line spacing for each line but the last, plus one full font height. With a spacing of 15 and a
// height of 14, three lines need 2 * 15 + 14 = 44 px. Empty text splits into one empty line, so it
// still needs the height of a line.
bool fits(const QFontMetrics& fm, const QString& text, const QRect& room)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest <= room.width() && fm.lineSpacing() * (lines.size() - 1) + fm.height() <= room.height();
}

// Every cut text under root, one line each.
QStringList cutTexts(QWidget* root)
{
    QStringList cut;
    // The search goes through all levels below root, so passing a dialog covers the pages inside
    // it as well.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Hidden widgets are skipped without a word, so callers must show the page and let pending
        // events run first, or there is nothing to measure.
        if (!w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Labels with word wrap are left out, because their text may go on to further lines
            // and its width on one line says nothing about a cut.
            if (!label->text().isEmpty() && !label->wordWrap() &&
                !fits(QFontMetrics(label->font()), label->text(), label->contentsRect()))
                cut << QStringLiteral("label \"%1\": %2 px wide, %3 x %4 px room")
                           .arg(label->text())
                           .arg(QFontMetrics(label->font()).horizontalAdvance(label->text()))
                           .arg(label->contentsRect().width())
                           .arg(label->contentsRect().height());
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // The size hint also counts the check mark or radio circle and the gap beside it,
            // which the text width alone would miss. Push buttons are not measured here.
            if (w->sizeHint().width() > w->width())
                cut << QStringLiteral("button \"%1\"").arg(static_cast<QAbstractButton*>(w)->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // The 16 px are an allowance for what the group box draws beside its title.
            if (QFontMetrics(group->font()).horizontalAdvance(group->title()) + 16 > group->width())
                cut << QStringLiteral("group \"%1\"").arg(group->title());
        } else if (auto* frame = qobject_cast<CXGroupBox*>(w)) {
            // The frame works out its own caption rectangle; a caption that reaches past any edge
            // of the widget counts as cut.
            if (!frame->rect().contains(frame->CaptionRect()))
                cut << QStringLiteral("frame \"%1\"").arg(frame->GetWindowText());
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                const QString text = header->model()->headerData(i, header->orientation()).toString();
                // The right edge is measured in the visible part of the header, so it takes
                // scrolling into account.
                const int right = header->sectionViewportPosition(i) + header->sectionSize(i);
                // A column fails in two ways: it is narrower than its caption needs, or it runs
                // out of the header. A section that starts at 700 and is 150 px wide ends at 850,
                // so in a header of 800 px it is reported even if its caption would fit.
                if (header->sectionSizeHint(i) > header->sectionSize(i) || right > header->width())
                    cut << QStringLiteral("header \"%1\": needs %2 px, has %3 px (ends at %4 of %5)")
                               .arg(text)
                               .arg(header->sectionSizeHint(i))
                               .arg(header->sectionSize(i))
                               .arg(right)
                               .arg(header->width());
            }
        }
    }
    return cut;
}

// The base classes take in whole families: lists, trees and tables come under the item view; check
// boxes, radio buttons and push buttons under the button.
bool isInput(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractButton*>(w);
}

// Visible input controls of one parent that overlap, or that start inside a
// frame and leave it.
QStringList overlaps(QWidget* parent)
{
    QList<QWidget*> inputs;
    QList<QWidget*> frames;
    // Geometry is relative to the parent, so only siblings can be compared. Going deeper would
    // also find the line edit inside a spin box and report it against its own box.
    for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible())
            continue;
        // Frames are kept apart from the inputs because a control inside a frame intersects it by
        // design. What counts is a partial overlap: in a frame from x 0 to 199, a field from 20 to
        // 99 is fine, one from 150 to 249 crosses the edge.
        if (qobject_cast<CXGroupBox*>(w) || qobject_cast<QGroupBox*>(w))
            frames << w;
        else if (isInput(w))
            inputs << w;
    }
    QStringList found;
    // Starting j after i compares each pair once and no control with itself. Controls that merely
    // touch, such as 0 to 99 beside 100 to 199, do not intersect.
    for (int i = 0; i < inputs.size(); ++i)
        for (int j = i + 1; j < inputs.size(); ++j)
            if (inputs[i]->geometry().intersects(inputs[j]->geometry()))
                found << nameOf(inputs[i]) + " overlaps " + nameOf(inputs[j]);
    // Inputs and labels lie wholly inside a frame or outside it.
    for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && (isInput(w) || qobject_cast<QLabel*>(w)))
            for (QWidget* frame : frames)
                if (frame->geometry().intersects(w->geometry()) && !frame->geometry().contains(w->geometry()))
                    found << nameOf(w) + " crosses the frame " + nameOf(frame);
    return found;
}

// The cells of an item list whose text is cut.
QStringList cutCells(QTreeWidget* list)
{
    QStringList cut;
    // Qt's item views keep the style's focus margin plus one pixel free on each side of a cell's
    // text. With a focus margin of 2 that makes 2 * (2 + 1) = 6 px that the text cannot use.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const QFontMetrics fm(list->font());
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        for (int column = 0; column < list->columnCount(); ++column) {
            const QString text = list->topLevelItem(row)->text(column);
            int widest = 0;
            for (const QString& line : text.split(QLatin1Char('\n')))
                widest = std::max(widest, fm.horizontalAdvance(line));
            // The column must hold the widest line of the cell plus the margin; a cell with line
            // breaks is not measured as one long line.
            if (widest + margin > list->columnWidth(column))
                cut << QStringLiteral("cell \"%1\" in %2 px").arg(text).arg(list->columnWidth(column));
        }
    return cut;
}

// A list of choices whose shown text is cut.
QStringList cutChoice(QComboBox* box)
{
    // The room for the text depends on the style, which takes off the arrow and the borders. The
    // option must carry the box's size and whether it is editable, since the style works out the
    // field from them.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    QStringList cut;
    // Every entry is measured, not just the current one, because any of them may be chosen and
    // then has to fit the same field.
    for (int i = 0; i < box->count(); ++i)
        if (QFontMetrics(box->font()).horizontalAdvance(box->itemText(i)) > field.width())
            cut << QStringLiteral("choice \"%1\" in %2 px").arg(box->itemText(i)).arg(field.width());
    return cut;
}

// Does nothing unless the variable is set. The directory must already exist, because saving does
// not create it; a failed save is ignored and does not fail the test.
void saveShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Both flags are global and outlive a main window. They are cleared before each test so that a
// window closed earlier does not make the next one start as if the program were ending or its
// window already placed.
class TextFitTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        shutdownStarted = false;
        windowPlaced = false;
    }
    void TearDown() override
    {
        shutdownStarted = false;
        ConfigTest::TearDown();
    }
};

} // namespace

TEST_F(TextFitTest, NoTextOfTheConfigurationPagesIsCutAndNoFieldOverlapsAnother)
{
    exec("Config.sqlite", "INSERT INTO Account (Name, Ext, Login, RegisterName, Password, RegServer, ServerSipPort, "
                          "LocalSipPort, MonitorSipPort, ProxySipPort, Accept, MonitorOnly, BindIP) VALUES "
                          "('Reception desk', '201', '201', '201', '', '192.0.2.1', 5060, 0, 0, 0, 0, 0, '0.0.0.0')");
    // The account was written straight to the database, so the settings are loaded again before
    // the window is built.
    reload();
    CTarnixDlg dlg;
    dlg.Create();
    dlg.show();

    QStringList problems;
    // Guards against an empty pass: if the dialog or a page never appeared, problems would stay
    // empty as well. Three tabs and two pages with every row shown make the five expected below.
    int pagesChecked = 0;
    QTimer driver;
    // OnConfiguration does not return until the dialog closes, so the checks run from a timer
    // inside the dialog's own event loop. Until the dialog is up, the handler returns and tries
    // again at the next tick.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* config = qobject_cast<CconfigDlg*>(QApplication::activeModalWidget());
        if (!config || !config->isVisible())
            return;
        // Stopped before the first processEvents below, which would otherwise let the timer fire
        // again and enter this handler a second time.
        driver.stop();
        const std::pair<int, const char*> tabs[] = {{CconfigDlg::IDC_GENERAL, "general"},
                                                     {CconfigDlg::IDC_AUDIO, "audio"},
                                                     {CconfigDlg::IDC_ADVANCED, "advanced"}};
        for (const auto& [button, name] : tabs) {
            config->SendMessage(WM_COMMAND, button, 0);
            // Lets the page switch and the layout take effect; measured right after the command,
            // widgets could still have their old sizes.
            QCoreApplication::processEvents();
            CDialog* page = configPages[selectedConfigTab];
            // A page that did not appear is not counted, so it shows up as a wrong total at the
            // end.
            if (!page || !page->isVisible())
                continue;
            ++pagesChecked;
            // Texts are searched through the whole dialog, tab buttons included, while overlaps
            // looks at direct children and therefore needs the page itself.
            for (const QString& p : cutTexts(config) + overlaps(page))
                problems << QStringLiteral("%1: %2").arg(QString::fromLatin1(name), p);
            saveShot(config, QStringLiteral("config-") + QString::fromLatin1(name));
        }
        // The General page with every optional row shown.
        config->SendMessage(WM_COMMAND, CconfigDlg::IDC_GENERAL, 0);
        // The cast is not checked at run time. It relies on the General command just sent and on
        // this slot holding a CAccount.
        auto* general = static_cast<CAccount*>(configPages[CONFIG_TAB_GENERAL]);
        for (int id : {CAccount::IDC_TAB_RECENT, CAccount::IDC_TAB_BROWSER, CAccount::IDC_PREFIX})
            if (!general->IsOn(id))
                general->SendMessage(WM_COMMAND, id, 0);
        // This switch works the other way round from the ones above: it is turned off to bring up
        // its optional row.
        if (general->IsOn(CAccount::IDC_CALL_WAITING))
            general->SendMessage(WM_COMMAND, CAccount::IDC_CALL_WAITING, 0);
        // Clicked just when the mode is 0, since another click could lead away from the mode that
        // shows its row.
        if (AppSettings.ScreenMode == 0)
            general->SendMessage(WM_COMMAND, CAccount::IDC_SCREEN, 0);
        qobject_cast<QComboBox*>(general->GetDlgItem(CAccount::IDC_ALERT_MODE))->setCurrentIndex(1);
        QCoreApplication::processEvents();
        ++pagesChecked;
        for (const QString& p : cutTexts(config) + overlaps(general))
            problems << QStringLiteral("general, every row: ") + p;
        saveShot(config, QStringLiteral("config-general-all"));

        // The Advanced page with every optional row shown.
        config->SendMessage(WM_COMMAND, CconfigDlg::IDC_ADVANCED, 0);
        auto* advanced = static_cast<Cnetwork*>(configPages[CONFIG_TAB_ADVANCED]);
        // These are toggles too, so those already on are left alone; a click would hide their
        // rows.
        for (int id : {Cnetwork::IDC_RTP, Cnetwork::IDC_RTCP, Cnetwork::IDC_STUN, Cnetwork::IDC_LOOKUP,
                       Cnetwork::IDC_WEB_SEARCH, Cnetwork::IDC_KEEPALIVE})
            if (!advanced->IsOn(id))
                advanced->SendMessage(WM_COMMAND, id, 0);
        qobject_cast<QComboBox*>(advanced->GetDlgItem(Cnetwork::IDC_REMOTE_BOOK))->setCurrentIndex(1);
        QCoreApplication::processEvents();
        ++pagesChecked;
        for (const QString& p : cutTexts(config) + overlaps(advanced))
            problems << QStringLiteral("advanced, every row: ") + p;
        saveShot(config, QStringLiteral("config-advanced-all"));
        // Posted and not sent, so this handler finishes first and the dialog then closes from its
        // own event loop.
        PostMessage(config->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    });
    // The timer must run before the next call, which blocks until the dialog has closed.
    driver.start(5);
    dlg.OnConfiguration();
    // If the dialog closed without being checked, the timer would still be running, and its
    // handler refers to locals of this test.
    driver.stop();
    EXPECT_EQ(pagesChecked, 5);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    dlg.OnClose();
}

TEST_F(TextFitTest, NoHeaderTimeOrDurationOfTheRecentTabIsCut)
{
    exec("Config.sqlite", "UPDATE Tab SET Enabled = 1 WHERE Name = 'Recent'");
    // The old rows are deleted so that the count of two below is exact. The new ones cover a
    // caller with and without a name, and long values in the time and duration columns.
    exec("Runtime.sqlite",
         "DELETE FROM Recent;"
         "INSERT INTO Recent (Direction, CallerID, PhoneNumber, StartTime, Duration, CallState, DestinationNumber, "
         "DestinationID, Notes) VALUES "
         "('1', 'Reception', '0301234567', '2026-01-28 09:15:00.000', '00:12:34', '1', '', '', ''),"
         "('0', '', '+41 44 555 66 77', '2026-12-28 23:59:00.000', '10:00:00', '3', '305', 'Sales', 'Call back')");
    reload();
    CTarnixDlg dlg;
    dlg.Create();
    // Runs the startup timer's step directly instead of waiting for it; the tab button used below
    // must exist after it.
    dlg.OnTimer(IDT_STARTUP);
    dlg.show();
    QCoreApplication::processEvents();
    ASSERT_NE(dlg.TabButton(2), nullptr);
    QTest::mouseClick(dlg.TabButton(2), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(recentTab, nullptr);
    ASSERT_TRUE(recentTab->isVisible());
    QTableView* list = recentTab->List();
    ASSERT_EQ(list->model()->rowCount(), 2);

    // As the program placed the window, and on a smaller screen.
    QStringList problems;
    // The list is built once, before the first resize, so dlg.size() stays the size the program
    // chose and the second round is the smaller one.
    for (const QSize size : {dlg.size(), QSize(1024, 700)}) {
        dlg.resize(size);
        QCoreApplication::processEvents();
        // Reads the size back from the window, because a minimum size can keep it larger than
        // asked.
        const QString where = QStringLiteral("%1 x %2: ").arg(dlg.width()).arg(dlg.height());
        for (const QString& p : cutTexts(recentTab))
            problems << where + p;
        // The cells whose text must show whole: time and duration.
        const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const QFontMetrics fm(list->font());
        for (int row = 0; row < list->model()->rowCount(); ++row)
            for (int column : {int(cLastCall::ColTime), int(cLastCall::ColDuration)}) {
                const QModelIndex at = list->model()->index(row, column);
                const QString text = at.data().toString();
                const QRect cell = list->visualRect(at);
                // The margin is taken off the cell's right side before measuring. QRect::right()
                // is the last pixel inside, so in a viewport of 800 px a cell ending at 799 is
                // whole and one ending at 800 is cut.
                if (!fits(fm, text, cell.adjusted(0, 0, -margin, 0)) || cell.right() >= list->viewport()->width())
                    problems << where + QStringLiteral("cell \"%1\" in %2 px").arg(text).arg(cell.width());
            }
        saveShot(&dlg, QStringLiteral("recent-%1").arg(dlg.width()));
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    dlg.OnClose();
}

TEST_F(TextFitTest, NoTextOfTheDoNotDisturbDialogIsCut)
{
    const std::pair<const char*, const char*> lamps[] = {{"201", "Reception front desk"}, {"2025", "Accounting office"}};
    for (const auto& [ext, label] : lamps) {
        // Fills the global lamp table directly: the old count is the index of the new entry and
        // then goes up by one. This has to happen before the window is created.
        blf_t& e = BlfRuntimeTable[blfRuntimeCount++];
        e.Ext = QString::fromLatin1(ext);
        e.Label = QString::fromLatin1(label);
        e.Label2 = QStringLiteral("Building B");
    }
    exec("Runtime.sqlite", "DELETE FROM MessageBox;"
                           "INSERT INTO MessageBox (ID, Read, Number, Name, Date, File, VALID) VALUES "
                           "(1, '0', '0301234567', 'Alexandra Johnson-Smith', '2026-03-02 10:00:00', "
                           "'20260302-100000-0301234567.wav', '1')");
    AppSettings.AM_Mode = 0;
    CTarnixDlg dlg;
    dlg.Create();
    dlg.show();

    QStringList problems;
    // Stays false if the dialog never appeared, so that a run without any measurement fails.
    bool checked = false;
    QTimer driver;
    // The same pattern as for the configuration dialog: the command below blocks while the dialog
    // is open, and this handler checks and closes it from inside.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* forward = qobject_cast<CForward*>(QApplication::activeModalWidget());
        if (!forward || !forward->isVisible())
            return;
        driver.stop();
        // The redirect choices, then the received messages.
        forward->SendMessage(WM_COMMAND, CForward::IDC_TRANSFER, 0);
        // The rows shown by the command must be laid out before they are measured.
        QCoreApplication::processEvents();
        for (const QString& p : cutTexts(forward) + overlaps(forward) +
                                    cutChoice(qobject_cast<QComboBox*>(forward->GetDlgItem(CForward::IDC_FORWARD_NUMBER))))
            problems << QStringLiteral("settings: ") + p;
        saveShot(forward, QStringLiteral("dnd-settings"));
        forward->SendMessage(WM_COMMAND, CForward::IDC_TAB_MESSAGES, 0);
        QCoreApplication::processEvents();
        for (const QString& p : cutTexts(forward) + overlaps(forward) +
                                    cutCells(qobject_cast<QTreeWidget*>(forward->GetDlgItem(CForward::IDC_REC_LIST))))
            problems << QStringLiteral("messages: ") + p;
        saveShot(forward, QStringLiteral("dnd-messages"));
        checked = true;
        // Ends the modal loop, which lets the blocked SendMessage below return.
        forward->EndDialog(IDCANCEL);
    });
    driver.start(5);
    dlg.SendMessage(WM_COMMAND, IDC_FORWARD_INDICATOR, 0);
    driver.stop();
    // Empties the global lamp table again, so the two entries do not reach later tests.
    blfRuntimeCount = 0;
    EXPECT_TRUE(checked);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    dlg.OnClose();
}

TEST_F(TextFitTest, NoHeaderOrLabelOfTheContactsTabIsCut)
{
    exec("AddressBook.sqlite",
         "INSERT INTO Contact (Name, SecondName, Company, Department, JobTitle, Notes, PhoneNumber, AdditionalLabel1, "
         "AdditionalNumber1, AdditionalLabel2, AdditionalNumber2) VALUES "
         "('Alexandra', 'Johnson-Smith', 'Northwind Traders', 'Accounting', 'Head of accounts', 'Mornings only', "
         "'+41445556677', 'Mobile Phone Number', '+41791234567', 'Office Phone Number', '+41445556600')");
    // Every optional column, search field and button shown.
    const char* const modes[] = {"0", "1"};
    QStringList problems;
    // Both search layouts are checked, each with its own window, since the settings are written
    // and loaded before the window is built.
    for (const char* advanced : modes) {
        // ContactListDefaultEmpty is set to 0 so that the contact is listed without a search; the
        // row count is checked below.
        exec("Config.sqlite", QStringLiteral("UPDATE Settings SET Val = '1' WHERE Name IN ('Contact_ShowCompany', "
                                             "'Contact_ShowDepartment', 'Contact_EnableEdit');"
                                             "UPDATE Settings SET Val = '0' WHERE Name IN ('ContactListDefaultEmpty', "
                                             "'ContactDBinMemory');"
                                             "UPDATE Settings SET Val = '%1' WHERE Name = 'Contact_AdvancedSearch'")
                                  .arg(QLatin1String(advanced)));
        reload();
        // The fixture clears these flags once per test, but this loop opens a second window after
        // closing the first, so they are cleared again in each round.
        shutdownStarted = false;
        windowPlaced = false;
        CTarnixDlg dlg;
        dlg.Create();
        dlg.OnTimer(IDT_STARTUP);
        dlg.show();
        dlg.ShowView(VIEW_CONTACT);
        QCoreApplication::processEvents();
        ASSERT_NE(contactTab, nullptr);
        ASSERT_TRUE(contactTab->isVisible());
        ASSERT_EQ(contactTab->RowCount(), 1);
        // Selecting the contact fills the table of extra numbers; without a selection there would
        // be no cells to measure.
        contactTab->List()->selectRow(0);
        // Two rows are expected because the contact has two additional numbers; its main number is
        // not in this table.
        ASSERT_EQ(contactTab->Numbers()->rowCount(), 2);

        // As the program placed the window, and on smaller screens.
        for (const QSize size : {dlg.size(), QSize(1024, 700), QSize(900, 640)}) {
            dlg.resize(size);
            QCoreApplication::processEvents();
            // Names the search mode, the real window size and the tab's width, because the same
            // text is measured in six combinations.
            const QString where = QStringLiteral("advanced %1, %2 x %3 (tab %4 px): ")
                                      .arg(QLatin1String(advanced))
                                      .arg(dlg.width())
                                      .arg(dlg.height())
                                      .arg(contactTab->width());
            for (const QString& p : cutTexts(contactTab) + overlaps(contactTab))
                problems << where + p;
            // The clear button's caption, and the labels and numbers of the
            // extra numbers, show whole.
            for (auto* button : contactTab->findChildren<QPushButton*>())
                if (button->isVisible() && button->sizeHint().width() > button->width())
                    problems << where + QStringLiteral("button \"%1\"").arg(button->text());
            // Read for each size, since the resize changes the cell rectangles measured below.
            QTableWidget* numbers = contactTab->Numbers();
            const int margin = 2 * (numbers->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, numbers) + 1);
            for (int row = 0; row < numbers->rowCount(); ++row)
                for (int column : {1, 2}) {
                    // Columns 1 and 2 hold the label and the number. item() gives null for a cell
                    // that was never filled, so both must be filled in each row.
                    const QString text = numbers->item(row, column)->text();
                    const QRect cell = numbers->visualItemRect(numbers->item(row, column));
                    // A cell fails if its text with margins is too wide, if a line of text is too
                    // high, or if its right edge lies outside the visible part of the table.
                    if (QFontMetrics(numbers->font()).horizontalAdvance(text) + margin > cell.width() ||
                        QFontMetrics(numbers->font()).height() > cell.height() ||
                        cell.right() >= numbers->viewport()->width())
                        problems << where + QStringLiteral("extra number cell \"%1\" in %2 x %3 px")
                                                .arg(text)
                                                .arg(cell.width())
                                                .arg(cell.height());
                }
            saveShot(&dlg, QStringLiteral("contacts-%1-%2").arg(QLatin1String(advanced)).arg(dlg.width()));
        }
        // Closed inside the loop, so the first window has ended before the next round changes the
        // settings.
        dlg.OnClose();
    }
    // Problems are gathered over both modes and all sizes, so one run lists every cut text instead
    // of stopping at the first.
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}
