/*
 * Builds the update data file viewer as a modal dialog in one of two fixed-pixel arrangements and
 * passes every button to a ViewDatLogic, which holds the file name and the memo bytes. Text moves
 * both ways: each edit in the memo is turned into bytes (one Latin-1 byte per character, CR LF
 * between blocks) and given to the logic through SetMemo. The logic's onChange calls Refresh,
 * which writes the logic's bytes back only when they differ, and refreshing_ stops that write from
 * echoing back into SetMemo. Saving is refused with a warning while the memo holds a character
 * above U+00FF. KQViewDat owns a Viewer-layout window that uses the ReadWithDecodeDat reader, and
 * TFormViewDat is a Form-layout window that reads through LoadUpdateDataFile.
 */
#include "ViewDat.h"

#include "Files.h"
#include "LoadFile.h"

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

namespace nv {

namespace {

// KQViewDat's arrangement (pixels).
constexpr int kLeft = 12;
constexpr int kMemoTop = 50;
constexpr int kMemoWidth = 400;
constexpr int kButtonWidth = 120;
constexpr int kRowStep = 28;
constexpr int kViewerHeight = 570;
// 12 + 400 + 120 + 30 = 562 pixels wide.
constexpr int kViewerWidth = kLeft + kMemoWidth + kButtonWidth + 30;
// 12 + 400 + 10 = 422: the buttons start 10 pixels right of the memo.
constexpr int kButtonLeft = kLeft + kMemoWidth + 10;

// TFormViewDat's arrangement (pixels).
constexpr int kFormMemoSize = 401;
// 8 + 401 + 12 + 130 + 8 = 559 wide and 36 + 401 + 8 = 445 high: an 8-pixel margin around a square
// 401-pixel memo and a 130-pixel button column.
constexpr int kFormWidth = 8 + kFormMemoSize + 12 + 130 + 8;
constexpr int kFormHeight = 36 + kFormMemoSize + 8;

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(name);
    // A push button in a QDialog is auto-default, so pressing Enter would click whichever button
    // last had focus. Turning this off keeps Enter from triggering a load or a save.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// A fixed-size dialog with a title, system menu and close button but no minimise or maximise; the
// reader is moved into the logic.
ViewDatWindow::ViewDatWindow(Program& program, DatReader reader, Layout layout, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      p_(program), logic_(program, std::move(reader))
{
    setModal(true);
    label_ = new QLabel(QString::fromLatin1(kViewFileLabel), this);
    label_->setObjectName("LabelFile");
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    // Sizes the label to its bold text, because both arrangements place the file name box by the
    // label's width.
    label_->adjustSize();

    edit_ = new QLineEdit(this);
    edit_->setObjectName("EditFileName");
    edit_->setReadOnly(true);
    QPalette pal = edit_->palette();
    // The read-only box takes the button colour as its background, so it does not look like a
    // field that can be typed in.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    edit_->setPalette(pal);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("MemoView");
    // Lines are never wrapped: both scroll bars.
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    loadIni_ = MakeButton(this, "ButtonLoadIni", kViewLoadIniButton);
    saveIni_ = MakeButton(this, "ButtonSaveIni", kViewSaveIniButton);
    loadDat_ = MakeButton(this, "ButtonLoadDat", kViewLoadDatButton);
    saveDat_ = MakeButton(this, "ButtonSaveDat", kViewSaveDatButton);

    if (layout == Layout::Viewer)
        BuildViewer();
    else
        BuildForm();

    // This receives every text change, including the ones Refresh makes; MemoEdited uses
    // refreshing_ to filter those out.
    connect(memo_, &QPlainTextEdit::textChanged, this, &ViewDatWindow::MemoEdited);
    connect(loadIni_, &QPushButton::clicked, this, [this] { logic_.LoadIniClick(); });
    connect(saveIni_, &QPushButton::clicked, this, [this] { Save(&ViewDatLogic::SaveIniClick); });
    connect(loadDat_, &QPushButton::clicked, this, [this] { logic_.LoadDatClick(); });
    connect(saveDat_, &QPushButton::clicked, this, [this] { Save(&ViewDatLogic::SaveDatClick); });
    logic_.onChange = [this] { Refresh(); };
}

void ViewDatWindow::BuildViewer()
{
    setObjectName("ViewDat");
    setWindowTitle(QString::fromLatin1(AppTitle));
    setFixedSize(kViewerWidth, kViewerHeight);
    const int lw = label_->width();
    label_->move(kLeft, kMemoTop - kRowStep);
    // Box left = 12 + lw + 10 and width = 400 − 12 − lw, so its right edge is always at x 410,
    // whatever lw is. Its top is 50 − 28 − 2 = 20, two pixels above the label's 22.
    edit_->setGeometry(kLeft + lw + 10, kMemoTop - kRowStep - 2, kMemoWidth - kLeft - lw, edit_->sizeHint().height());
    // Height 570 − 50 − 56 + 10 = 474.
    memo_->setGeometry(kLeft, kMemoTop, kMemoWidth, kViewerHeight - kMemoTop - 2 * kRowStep + 10);
    const int h = loadIni_->sizeHint().height();
    // The buttons sit at y 162 and 190 for INI, and at 330 and 358 for DAT.
    loadIni_->setGeometry(kButtonLeft, kMemoTop + 4 * kRowStep, kButtonWidth, h);
    saveIni_->setGeometry(kButtonLeft, kMemoTop + 5 * kRowStep, kButtonWidth, h);
    loadDat_->setGeometry(kButtonLeft, kMemoTop + 10 * kRowStep, kButtonWidth, h);
    saveDat_->setGeometry(kButtonLeft, kMemoTop + 11 * kRowStep, kButtonWidth, h);
    // In the middle of the desktop.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // For example, a 1920×1040 area at the origin puts the 562×570 viewer at (679, 235).
        move(a.left() + (a.width() - width()) / 2, a.top() + (a.height() - height()) / 2);
    }
}

void ViewDatWindow::BuildForm()
{
    setObjectName("FormViewDat");
    setWindowTitle(QString::fromLatin1(kViewFormCaption));
    setFixedSize(kFormWidth, kFormHeight);
    label_->move(8, 10);
    const int editLeft = 8 + label_->width() + 8;
    // The box runs from editLeft to x 409, the memo's right edge.
    edit_->setGeometry(editLeft, 7, 8 + kFormMemoSize - editLeft, edit_->sizeHint().height());
    memo_->setGeometry(8, 36, kFormMemoSize, kFormMemoSize);
    const int left = 8 + kFormMemoSize + 12;
    const int h = loadIni_->sizeHint().height();
    loadIni_->setGeometry(left, 36, 130, h);
    loadDat_->setGeometry(left, 36 + 32, 130, h);
    // Here the two load buttons come first (y 36, 68), then the two saves (y 124, 156).
    saveIni_->setGeometry(left, 36 + 88, 130, h);
    saveDat_->setGeometry(left, 36 + 120, 130, h);
}

QString ViewDatWindow::MemoCharacters(const std::string& bytes)
{
    // Latin-1 maps each byte 0x00–0xFF to U+0000–U+00FF. So any byte, 0xA0 included, shows as one
    // character and comes back unchanged through toLatin1.
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

std::string ViewDatWindow::MemoBytes(const QPlainTextEdit* memo)
{
    // Block by block: the document's plain text would turn a no-break space
    // (0xA0) into a blank.
    std::string out;
    bool first = true;
    // CR LF is added only between blocks, so a final empty block is what makes the bytes end in CR
    // LF.
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
        if (!first)
            out += "\r\n";
        first = false;
        // toLatin1 turns any character above U+00FF into "?", which is why Save checks with
        // CharactersBeyondBytes first.
        const QByteArray line = b.text().toLatin1();
        out.append(line.constData(), size_t(line.size()));
    }
    return out;
}

QString ViewDatWindow::CharactersBeyondBytes(const QPlainTextEdit* memo)
{
    QString out;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
        // toUcs4 gives one code point per character, so a character outside the BMP is reported
        // once and not as two surrogate halves.
        for (const char32_t u : b.text().toUcs4()) {
            const QString c = QString::fromUcs4(&u, 1);
            if (u > 0xFF && !out.contains(c))
                out += c;
        }
    }
    return out;
}

// Both save buttons share the check by passing the logic's member function to call.
void ViewDatWindow::Save(void (ViewDatLogic::*click)())
{
    // The memo's bytes would carry "?" in place of such characters.
    const QString beyond = CharactersBeyondBytes(memo_);
    if (!beyond.isEmpty()) {
        // The warning text is followed by the offending characters in UTF-8. The logic is not
        // called, so nothing is written.
        p_.Message(kViewNotInEightBits + beyond.toStdString(), MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    (logic_.*click)();
}

void ViewDatWindow::Refresh()
{
    refreshing_ = true;
    // A file name is in the system's encoding, not in the file's bytes.
    edit_->setText(QFile::decodeName(QByteArray::fromStdString(logic_.FileNameBox())));
    // setPlainText moves the cursor to the start and clears undo. When the change came from the
    // memo itself, the bytes already match and the memo is left alone.
    if (MemoBytes(memo_) != logic_.Memo())
        memo_->setPlainText(MemoCharacters(logic_.Memo()));
    refreshing_ = false;
}

void ViewDatWindow::MemoEdited()
{
    if (!refreshing_)
        logic_.SetMemo(MemoBytes(memo_));
}

void ViewDatWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Loaded once the window is up, so that a message about the file comes
    // over the viewer, not before it.
    QMetaObject::invokeMethod(this, [this] { logic_.FormShow(); }, Qt::QueuedConnection);
}

// With an owner, Qt deletes the window together with it, and QPointer then reads null.
KQViewDat::KQViewDat(Program& program, QWidget* owner)
    : window_(new ViewDatWindow(program, ReadWithDecodeDat, ViewDatWindow::Layout::Viewer, owner))
{
}

// A window with a parent is left to that parent; if the parent already deleted it, the QPointer is
// null and nothing is deleted twice.
KQViewDat::~KQViewDat()
{
    // A window without an owner is the object's own.
    if (window_ && !window_->parent())
        delete window_.data();
}

void KQViewDat::Execute(const std::string& path)
{
    // The path is set before exec so that the FormShow queued by showEvent sees it. exec blocks in
    // its own event loop until the dialog closes.
    window_->Logic().SetPath(path);
    window_->exec();
}

namespace {
// Load File's loader, as the form-designed viewer reads DAT files.
DatReader LoaderReader(Program& p)
{
    // p is captured by reference, so the Program must outlive the window.
    return [&p](const std::string& path, std::string& memo, int& kind) {
        // The loader leaves the kind alone when it could not read the file.
        constexpr int kUnread = -100;
        // If the loader leaves k at −100, the result is CannotRead and the caller's kind is not
        // touched.
        int k = kUnread;
        const bool ok = LoadUpdateDataFile(p, path, memo, k);
        if (k == kUnread)
            return DatStatus::CannotRead;
        kind = k;
        // ok with a plain file gives Plain and ok otherwise gives ChecksumOk. A failure gives
        // BadBase64 for that kind and ChecksumMismatch for every other kind.
        if (ok)
            return kind == DataFilePlain ? DatStatus::Plain : DatStatus::ChecksumOk;
        return kind == DataFileBadBase64 ? DatStatus::BadBase64 : DatStatus::ChecksumMismatch;
    };
}
} // namespace

// The Form arrangement with the loader-based reader.
TFormViewDat::TFormViewDat(Program& program, QWidget* parent)
    : ViewDatWindow(program, LoaderReader(program), Layout::Form, parent)
{
}

} // namespace nv
