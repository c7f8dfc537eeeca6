/*
 * Builds a page's controls in the skin's colours and font and lets derived pages reach them by
 * control id. The lookups go through GetDlgItem and a cast, so an id that is absent or belongs to
 * another kind of control reads as off, empty or null, and writing to it does nothing. Choices in
 * a list and the save command both arrive as WM_COMMAND; the latter ends in OnOK, which keeps the
 * result of SaveSettings. Label widths depend on the neighbouring controls, so FitLabels works
 * over the whole page at once.
 */
#include "configdlg/CConfigPage.h"

#include "controls/CGdipButton.h"
#include "controls/CThemeFiles.h"
#include "controls/CXGroupBox.h"
#include "controls/ControlsContext.h"
#include "foundation/AppLog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

CConfigPage::CConfigPage(UINT templateId) : CDialog(templateId, nullptr)
{
    const SkinLook skin = ControlsContext::Skin();
    m_background = skin.background;
    m_textColor = skin.text;
    m_pageFont = QFont(QStringLiteral("Verdana"), 8);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_background);
    pal.setColor(QPalette::WindowText, m_textColor);
    setPalette(pal);
    setAutoFillBackground(true);
}

// The base class is not called, since that would end the dialog. The result is stored because the
// sender of the command, CConfigRestart, asks for it through LastSaveSucceeded afterwards.
void CConfigPage::OnOK() { m_lastSave = SaveSettings(); }

void CConfigPage::OnCancel() {}

void CConfigPage::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // An ignored key event would travel on to the parent widget in Qt; accepting it stops
        // Enter and Escape here.
        e->accept();
        return;
    default:
        CDialog::keyPressEvent(e);
    }
}

void CConfigPage::showEvent(QShowEvent* e)
{
    CDialog::showEvent(e);
    OnShowPage();
}

bool CConfigPage::IsOn(int id) const
{
    auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id));
    return b && b->GetState() == 0;
}

void CConfigPage::SetOn(int id, bool on)
{
    if (auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id))) {
        b->SetState(on ? 0 : 1);
        b->update();
    }
}

void CConfigPage::Flip(int id)
{
    if (auto* b = qobject_cast<CGdipButton*>(GetDlgItem(id))) {
        b->SetState(b->GetState() == 0 ? 1 : 0);
        b->update();
    }
}

QLabel* CConfigPage::MakeLabel(int id, const QString& text)
{
    auto* l = new QLabel(text, this);
    ::SetDlgCtrlID(l, id);
    l->setFont(m_pageFont);
    return l;
}

QLineEdit* CConfigPage::MakeEdit(int id, EditKind kind)
{
    auto* e = new QLineEdit(this);
    ::SetDlgCtrlID(e, id);
    e->setFont(m_pageFont);
    // Filters typing only: setText bypasses a validator, so a stored value with other characters
    // would still appear. The pattern also accepts an empty box and sets no upper limit.
    if (kind == NumberEdit)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    if (kind == PasswordEdit)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QComboBox* CConfigPage::MakeCombo(int id)
{
    auto* c = new QComboBox(this);
    ::SetDlgCtrlID(c, id);
    c->setFont(m_pageFont);
    // Qt emits this for changes made by code too, including the first item added to an empty list.
    // Filling or preselecting a list therefore reaches the page's command handler unless its
    // signals are blocked.
    connect(c, &QComboBox::currentIndexChanged, this, [this, id] {
        WindowProc(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    });
    return c;
}

CXGroupBox* CConfigPage::MakeGroup(int id, const QString& caption)
{
    auto* g = new CXGroupBox(this, id);
    g->SetCaption(caption, false)
        .SetCaptionColor(m_textColor, false)
        .SetFrameColor(m_textColor, false)
        .SetCaptionFont(QStringLiteral("Verdana"), 12, false)
        .SetCaptionBold(true, false)
        .SetCaptionAlignment(CXGroupBox::AlignLeft, false)
        .SetBoxStyle(CXGroupBox::FrameStyle, false)
        .SetBackColor(m_background.red(), m_background.green(), m_background.blue());
    // Puts the frame beneath its siblings, so it neither covers the controls inside it nor takes
    // their clicks, even when it is created after them.
    g->lower();
    return g;
}

CGdipButton* CConfigPage::MakeImageButton(int id, const QString& mainImage, const QString& alternateImage)
{
    auto* b = new CGdipButton(this, id);
    CThemeFiles files;
    files.CurrentFolder();
    auto load = [&](const QString& name, bool alternate) {
        const QString path = files.ImagePath(name);
        const bool ok = alternate ? b->LoadAlternateImage(path) : b->LoadMainImage(path);
        if (!ok && !m_missingImages.contains(name)) {
            m_missingImages.insert(name);
            AppLog(QStringLiteral("LoadTheme"), QStringLiteral("File Not Found: ") + name);
        }
    };
    load(mainImage, false);
    if (!alternateImage.isEmpty())
        load(alternateImage, true);
    // Where there are two pictures the alternate one decides the button's size.
    QRect r = files.ImageRect(alternateImage.isEmpty() ? mainImage : alternateImage);
    if (r.isEmpty())
        r = QRect(0, 0, 24, 24); // stays clickable without its picture
    b->resize(r.size());
    return b;
}

// Fits each label between its own left edge and the nearest bound on its right: the page, the
// frame it starts in, or a neighbour. The top left corner never moves. Empty and word-wrapped
// labels are left alone.
void CConfigPage::FitLabels()
{
    constexpr int kMargin = 7;
    constexpr qreal kSmallestPoints = 6.0;
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QList<QRect> frames;
    for (QWidget* w : children)
        if (qobject_cast<CXGroupBox*>(w))
            frames << w->geometry();
    // The page's width is taken from its parent less a margin on both sides, not from its own
    // geometry. A parent 600 wide gives 585 as the last usable column.
    const int pageRight = (parentWidget() ? parentWidget()->width() - 2 * kMargin : width()) - 1;

    for (QWidget* child : children) {
        auto* label = qobject_cast<QLabel*>(child);
        if (!label || label->text().isEmpty() || label->wordWrap())
            continue;
        QRect r = label->geometry();
        // The innermost frame the label starts in bounds it, else the page.
        int right = pageRight;
        QRect frame;
        for (const QRect& f : frames)
            if (f.contains(r.topLeft()) && (frame.isNull() || f.width() * f.height() < frame.width() * frame.height()))
                frame = f;
        if (!frame.isNull())
            right = frame.right() - kMargin;
        // So does the nearest visible control to its right on the same row.
        for (QWidget* w : children) {
            // isHidden, not !isVisible: before the page is first shown none of its children is
            // visible, yet those not hidden explicitly must still limit the label.
            if (w == label || w->isHidden() || qobject_cast<CXGroupBox*>(w))
                continue;
            const QRect o = w->geometry();
            // Only controls that start further right and share at least one pixel row count. One
            // that starts at column 100 limits the label to column 97.
            if (o.left() > r.left() && o.top() <= r.bottom() && o.bottom() >= r.top())
                right = std::min(right, o.left() - 3);
        }
        const int room = std::max(1, right - r.left() + 1);

        // The font the page gave the label, kept across fits.
        QVariant base = label->property("qvLabelFont");
        // Each fit starts from this stored font. Starting from the current one would keep a label
        // small after its text got shorter. Once it is stored, a later setFont on the label is
        // undone by the next fit.
        if (!base.isValid()) {
            base = label->font();
            label->setProperty("qvLabelFont", base);
        }
        QFont font = base.value<QFont>();
        auto needed = [&label](const QFont& f) { return QFontMetrics(f).horizontalAdvance(label->text()) + 1; };
        // Shrinks in half-point steps, so an 8 point label gets at most four of them. A font sized
        // in pixels reports -1 points and is not shrunk.
        while (needed(font) > room && font.pointSizeF() > kSmallestPoints)
            font.setPointSizeF(std::max(kSmallestPoints, font.pointSizeF() - 0.5));
        if (label->font() != font)
            label->setFont(font);
        // A label keeps spare width but never exceeds the room. Needing 120 with 100 free it gets
        // 100; needing 50 at a width of 80 it stays at 80.
        r.setWidth(std::min(std::max(needed(font), r.width()), room));
        r.setHeight(std::max(r.height(), QFontMetrics(font).height()));
        label->setGeometry(r);
    }
}

// Text that is not a number, or is too large for an int, also gives 0, so "2147483648" cannot be
// told from an empty box.
int CConfigPage::NumberOf(int id) const { return TextOf(id).trimmed().toInt(); }

QString CConfigPage::TextOf(int id) const
{
    QWidget* w = GetDlgItem(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return QString();
}

void CConfigPage::SetText(int id, const QString& text)
{
    QWidget* w = GetDlgItem(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
        FitLabels(); // a longer text needs its room
    }
}

QComboBox* CConfigPage::ComboOf(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(id)); }

void CConfigPage::ShowIds(std::initializer_list<int> ids, bool show)
{
    // Showing or hiding a control changes the room of the labels beside it, and this does not
    // refit them; FitLabels has to follow.
    for (int id : ids)
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(show);
}

QIcon CConfigPage::MenuIcon(const QString& file, const QString& tag)
{
    CThemeFiles files;
    files.CurrentFolder();
    const QPixmap picture(files.FilePath(QStringLiteral("images/") + file));
    if (picture.isNull()) {
        AppLog(tag, QStringLiteral("File Not Found: ") + file);
        return QIcon();
    }
    return QIcon(picture);
}
