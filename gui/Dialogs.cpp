/*
 * Builds the program's modal dialogs (about box, splash, communication error, update result, port
 * choice, entry password, change password and log viewer) and refreshes each one from shared
 * program state whenever it is shown. Each constructor lays out the widgets once. Each showEvent
 * then calls FormActivate or Prepare, which fetch text from the shell logic and place the window
 * over the screen or the main window. The password dialogs pass every edit and click to a logic
 * object and copy its state back into the widgets. The change-password dialog sets a syncing flag
 * while it writes those widgets, so its own writes are not taken as user input.
 */
#include "Dialogs.h"

#include "Files.h"
#include "SmallDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace nv {

namespace {

// Title bar, system menu and close button with a fixed-size hint; no minimise or maximise hints,
// so these dialogs can only be closed.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

void CentreOnScreen(QWidget* w)
{
    // With no primary screen the window stays where it is. Example: available area 1920x1040 at
    // (0,0) and a 400x200 window give (760, 420).
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        w->move(a.left() + (a.width() - w->width()) / 2, a.top() + (a.height() - w->height()) / 2);
    }
}

void PlaceOverMainWindow(QWidget* w, const Geometry& g)
{
    // Frame geometry includes the title bar and borders, so the whole window is centred over the
    // stored main-window rectangle, unlike CentreOnScreen, which uses the client size.
    const Point pt = CenteredOver(g, w->frameGeometry().width(), w->frameGeometry().height());
    w->move(pt.x, pt.y);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Off, so a button that merely has focus does not become the Enter target; dialogs that want
    // Enter to press a button call setDefault or setAutoDefault themselves.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // The eventFilter of the change-password dialog compares text length with this same limit to
    // decide whether Enter is intercepted.
    e->setMaxLength(int(kPasswordLength));
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet("lineedit-password-character: 42;"); // '*'
    return e;
}

// The edits upper-case what is typed, keeping the caret where it was.
QString UpperCased(QLineEdit* e, const QString& text)
{
    const QString up = text.toUpper();
    // Only rewrites the text when upper-casing changes it, because setText would otherwise move
    // the caret to the end; setText does not emit textEdited, so this cannot re-enter the handler.
    if (up != text) {
        const int pos = e->cursorPosition();
        e->setText(up);
        e->setCursorPosition(pos);
    }
    return up;
}

} // namespace

QString ProductVersion()
{
#ifdef NV_PRODUCT_VERSION
    return QStringLiteral(NV_PRODUCT_VERSION);
#else
    return {};
#endif
}

// ------------------------------------------------------------ About

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setStyleSheet("color: blue; text-decoration: underline; font-style: italic;");
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // The base handler runs first, and clicked is emitted only for the left button.
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

TFormAbout::TFormAbout(Program& program, ShellServices& services, QWidget* parent)
    : QDialog(parent, kDialogFlags), p_(program), s_(services)
{
    setObjectName("FormAbout");
    setModal(true);
    auto* grid = new QGridLayout(this);
    application_ = new QLabel(AppTitle, this);
    application_->setObjectName("LabelApplication");
    QFont big = application_->font();
    big.setPointSize(16);
    big.setBold(true);
    application_->setFont(big);
    grid->addWidget(application_, 0, 0, 1, 2);

    ver_ = new QLabel(kAboutVersionDesign, this);
    ver_->setObjectName("Ver");
    // The label keeps the kAboutVersionDesign text unless VersionLabelText returns a value for the
    // build's version.
    if (auto text = VersionLabelText(ProductVersion().toStdString()))
        ver_->setText(QString::fromStdString(*text));
    grid->addWidget(ver_, 1, 0, 1, 2);

    auto* maker = new QLabel("Norvane Security Systems", this);
    maker->setObjectName("LabelCompany");
    grid->addWidget(maker, 2, 0, 1, 2);

    struct Link {
        const char* name;
        const char* caption;
        const char* text;
        bool web;
    };
    // Each row pairs a caption with a clickable label; the web flag travels to AboutLinkTarget to
    // choose how the label text becomes an open target.
    const Link links[] = {{"LabelWeb", "Web:", "www.norvane.example", true},
                          {"LabelMail", "Support:", "support@norvane.example", false},
                          {"LabelMail2", "Sales:", "sales@norvane.example", false}};
    // Rows 0 to 2 hold title, version and maker, so links start at row 3; after the three links
    // and the phone row, the OK button takes row 7.
    int row = 3;
    for (const auto& l : links) {
        grid->addWidget(new QLabel(l.caption, this), row, 0);
        auto* link = new LinkLabel(l.text, this);
        link->setObjectName(l.name);
        const bool web = l.web;
        // link and web are captured by value, so each lambda opens its own row's text.
        connect(link, &LinkLabel::clicked, this, [this, link, web] { WebClick(link, web); });
        grid->addWidget(link, row++, 1);
    }
    grid->addWidget(new QLabel("Phone:", this), row, 0);
    auto* phone = new QLabel("+00 0000 000000", this);
    phone->setObjectName("LabelPhone");
    grid->addWidget(phone, row++, 1);

    auto* ok = Button(this, "OKButton", "OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, row, 1, Qt::AlignRight);
    setFixedSize(442, 232);
}

// Runs on every show via showEvent: title and label are rewritten, the box is re-centred on the
// screen and p_.Pump() is called last.
void TFormAbout::FormActivate()
{
    setWindowTitle(QString("About ") + AppTitle);
    application_->setText(AppTitle);
    CentreOnScreen(this);
    p_.Pump();
}

void TFormAbout::WebClick(LinkLabel* link, bool web)
{
    // A link the desktop cannot open is ignored.
    if (s_.openWithDesktop)
        s_.openWithDesktop(AboutLinkTarget(link->text().toStdString(), web));
}

void TFormAbout::showEvent(QShowEvent* e)
{
    // The base handler runs before FormActivate, so the window is already being shown when it is
    // centred.
    QDialog::showEvent(e);
    FormActivate();
}

// ------------------------------------------------------------ splash

TFormLogo::TFormLogo(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("FormLogo");
    setWindowTitle(AppTitle);
    setModal(true);
    setStyleSheet("QDialog { background-color: silver; }");
    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->move(0, 0);
    // Default size, kept when the resource is missing or fails to decode; picture_ then stays
    // false and the window is a blank silver panel of this size.
    QSize size(420, 317);
    QFile f(":/NorvaneKQLogo.jpg");
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        if (auto rgb = DecodeJpeg(bytes.toStdString())) {
            // Stride is width*3 because each RGB888 pixel is three packed bytes.
            QImage img(rgb->pixels.data(), rgb->width, rgb->height, rgb->width * 3, QImage::Format_RGB888);
            image->setPixmap(QPixmap::fromImage(img.copy())); // copy: the buffer goes with `rgb`
            size = QSize(rgb->width, rgb->height);
            picture_ = true;
        }
    }
    image->resize(size);
    auto* version = new QLabel(image);
    version->setObjectName("LabelVersion");
    version->setAttribute(Qt::WA_TranslucentBackground);
    version->setStyleSheet("color: white; background: transparent;");
    version->setText(QString());
    if (auto text = VersionLabelText(ProductVersion().toStdString()))
        version->setText(QString::fromStdString(*text));
    // A 20-pixel strip inset 22 pixels on each side and 28 from the bottom; for 420x317 it is x
    // 22, y 289, width 376.
    version->setGeometry(22, size.height() - 28, size.width() - 44, 20);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFixedSize(size);
    CentreOnScreen(this);

    timer_ = new QTimer(this);
    // The timer starts at construction and is never stopped, so it keeps ticking every 3000 ms; a
    // splash shown late can close sooner than 3 s after it appears.
    timer_->setInterval(3000);
    // Ticks that find the window hidden change nothing.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            accept();
    });
    timer_->start();
}

// ------------------------------------------------------------ communication error

TFormCommError::TFormCommError(Program& program, QWidget* parent)
    : QDialog(parent, kDialogFlags | Qt::WindowStaysOnTopHint), p_(program)
{
    setObjectName("FormCommError");
    setWindowTitle("Communication error");
    setModal(true);
    auto* l = new QVBoxLayout(this);
    int n = 1;
    // Labels are named Label1 and Label2 in the order of the two text constants.
    for (const char* text : {kCommErrorLine1, kCommErrorLine2}) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString("Label%1").arg(n++));
        label->setStyleSheet("color: red; font-weight: bold;");
        l->addWidget(label);
    }
    auto* ok = Button(this, "BitBtnOK", "OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    l->addWidget(ok, 0, Qt::AlignHCenter);
    setFixedSize(325, 99);
}

void TFormCommError::FormActivate()
{
    // Placed over the main-window rectangle stored in Program rather than over the screen, then
    // Pump is called.
    PlaceOverMainWindow(this, p_.MainFormGeometry);
    p_.Pump();
}

void TFormCommError::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormActivate();
}

// ------------------------------------------------------------ update result

TFormUpdateErr::TFormUpdateErr(Program& program, QWidget* parent)
    : QDialog(parent, kDialogFlags | Qt::WindowStaysOnTopHint), p_(program)
{
    setObjectName("FormUpdateErr");
    setWindowTitle(AppTitle);
    setModal(true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    l->setSpacing(4);
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* bl = new QHBoxLayout(bevel);
    bl->setContentsMargins(2, 2, 2, 2);
    label_ = new QLabel(bevel);
    label_->setObjectName("LabelUpdate");
    label_->setAlignment(Qt::AlignCenter);
    QFont f = label_->font();
    f.setBold(true);
    label_->setFont(f);
    bl->addWidget(label_);
    l->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    auto* ok = Button(this, "BitBtnOK", "OK");
    ok->setDefault(true);
    auto* save = Button(this, "BitBtnSaveLog", "Save Log File");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(save, &QPushButton::clicked, this, [this] { BitBtnSaveLogClick(); });
    buttons->addWidget(ok);
    buttons->addWidget(save);
    l->addLayout(buttons);
    setFixedSize(306, 77);
}

void TFormUpdateErr::FormActivate()
{
    setWindowTitle(AppTitle);
    // The message is recomputed from Program on every show, so one dialog object serves every
    // update outcome.
    label_->setText(QString::fromStdString(UpdateResultActivate(p_)));
    CentreOnScreen(this);
}

void TFormUpdateErr::BitBtnSaveLogClick()
{
    // A cancelled save dialog saves nothing; the dialog closes all the same.
    UpdateResultSaveLog(p_);
    accept();
}

void TFormUpdateErr::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormActivate();
}

// ------------------------------------------------------------ Set COM Port

TFormSetPort::TFormSetPort(ShellContext& context, QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, kDialogFlags), c_(context), main_(mainWindow)
{
    setObjectName("FormSetPort");
    setWindowTitle("Set COM Port");
    setModal(true);
    auto* l = new QVBoxLayout(this);
    auto* group = new QGroupBox("Select Serial Port", this);
    group->setObjectName("GroupBoxPort");
    auto* gl = new QVBoxLayout(group);
    combo_ = new QComboBox(group);
    combo_->setObjectName("ComboPort");
    combo_->setMinimumWidth(260);
    gl->addWidget(combo_);
    l->addWidget(group);
    auto* speed = new QGroupBox("Speed", this);
    speed->setObjectName("RadioGroupSpeed");
    auto* sl = new QVBoxLayout(speed);
    high_ = new QRadioButton("High speed", speed);
    high_->setObjectName("RadioHighSpeed");
    low_ = new QRadioButton("Low speed", speed);
    low_->setObjectName("RadioLowSpeed");
    sl->addWidget(high_);
    sl->addWidget(low_);
    l->addWidget(speed);
    auto* buttons = new QHBoxLayout;
    auto* ok = Button(this, "BitBtnOK", "OK");
    ok->setDefault(true);
    auto* cancel = Button(this, "BitBtnCancel", "Cancel");
    connect(ok, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    // The list is read when the dialog is created (the USB adapter check uses
    // it) and again each time it is shown.
    FillPortList(c_);
}

void TFormSetPort::FormActivate()
{
    const SetPortView v = SetPortActivate(c_);
    combo_->clear();
    for (const auto& name : v.names)
        combo_->addItem(QString::fromStdString(name));
    combo_->setCurrentIndex(v.selected);
    (v.speedIndex == 0 ? high_ : low_)->setChecked(true);
    if (main_) {
        // adjustSize first so width() and height() reflect the refilled combo before centring over
        // the main window's frame.
        adjustSize();
        const QRect g = main_->frameGeometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
}

void TFormSetPort::BitBtnOKClick()
{
    // With nothing to choose from the dialog ends as cancelled.
    SetPortOk(c_, combo_->currentIndex(), high_->isChecked() ? 0 : 1);
    if (c_.p.PortDialogCancelled)
        reject();
    else
        accept();
}

void TFormSetPort::showEvent(QShowEvent* e)
{
    // Unlike the other dialogs, contents and position are set before the base show handler runs.
    FormActivate();
    QDialog::showEvent(e);
}

// ------------------------------------------------------------ Entry Password

TFormPassword::TFormPassword(ShellContext& context, QWidget* parent)
    : QDialog(parent, kDialogFlags), c_(context), logic_(context)
{
    setObjectName("FormPassword");
    setWindowTitle("Entry Password");
    setModal(true);
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel("Enter Password", this);
    label->setObjectName("Label1");
    grid->addWidget(label, 0, 0);
    edit_ = PasswordEdit(this, "EditPassword");
    grid->addWidget(edit_, 0, 1);
    err_ = new QLabel(this);
    err_->setObjectName("LabErrMSG");
    grid->addWidget(err_, 1, 0, 1, 2);
    auto* ok = Button(this, "BitBtnEnter", "OK");
    ok->setDefault(true);
    // Overrides the off setting from Button so Enter in the edit presses OK.
    ok->setAutoDefault(true);
    ok->setToolTip("Enter Password");
    auto* cancel = Button(this, "BitBtn1", "Cancel");
    grid->addWidget(ok, 0, 2);
    grid->addWidget(cancel, 1, 2);
    // The return value is not used; UpperCased already wrote the upper-cased text back into the
    // edit.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { UpperCased(edit_, t); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtnEnterClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(304, 74);
}

void TFormPassword::BitBtnEnterClick()
{
    const bool ok = logic_.Ok(edit_->text().toStdString());
    // The error label is updated after every attempt, success included, from whatever the logic
    // reports.
    err_->setText(QString::fromStdString(logic_.ErrorLabel()));
    if (ok) {
        accept();
        return;
    }
    // On failure the text is selected so the next keystroke replaces the wrong password.
    edit_->selectAll();
    edit_->setFocus();
}

void TFormPassword::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    PlaceOverMainWindow(this, c_.p.MainFormGeometry);
    // Each show starts with an empty edit before the logic's Activate runs.
    edit_->clear();
    edit_->setFocus();
    logic_.Activate();
}

// ------------------------------------------------------------ Change Entry Password

TFormChangePassword::TFormChangePassword(ShellContext& context, QWidget* parent)
    : QDialog(parent, kDialogFlags), c_(context), logic_(context)
{
    setObjectName("FormChangePassword");
    setWindowTitle("Change Entry Password");
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 0);
    grid->setVerticalSpacing(3);
    const char* labels[] = {"Current Password:", "New Password:", "Confirm  Password:"};
    password_ = PasswordEdit(this, "EditPassword");
    new_ = PasswordEdit(this, "EditNew");
    confirm_ = PasswordEdit(this, "EditConfirm");
    QLineEdit* edits[] = {password_, new_, confirm_};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(labels[i], this);
        l->setObjectName(QString("Label%1").arg(i + 1));
        grid->addWidget(l, i, 0);
        grid->addWidget(edits[i], i, 1);
        // All three edits are filtered, but eventFilter acts only on the new and confirm edits.
        edits[i]->installEventFilter(this);
    }
    ok_ = Button(this, "BitBtnEnter", "OK");
    ok_->setDefault(true);
    ok_->setToolTip("Enter Password");
    // OK stays disabled until Sync copies okEnabled from the logic.
    ok_->setEnabled(false);
    auto* cancel = Button(this, "BitBtnCancel", "Cancel");
    grid->addWidget(ok_, 0, 2);
    grid->addWidget(cancel, 1, 2);
    status_ = new QStatusBar(this);
    status_->setObjectName("StatusBar1");
    status_->setSizeGripEnabled(false);
    grid->addWidget(status_, 3, 0, 1, 3);
    for (QLineEdit* e : edits)
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& t) { Edited(e, t); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        // Ok runs before Sync so the widgets show the logic's result even when the dialog then
        // closes.
        const bool close = logic_.Ok();
        Sync();
        if (close)
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(305, 110);
}

void TFormChangePassword::Edited(QLineEdit* edit, const QString& text)
{
    // Edits arriving while Sync is writing the widgets are dropped so they do not loop back into
    // the logic.
    if (syncing_)
        return;
    // The logic only ever receives the upper-cased text.
    const std::string t = UpperCased(edit, text).toStdString();
    if (edit == password_)
        logic_.PasswordChanged(t);
    else if (edit == new_)
        logic_.NewChanged(t);
    else
        logic_.ConfirmChanged(t);
    Sync();
}

// One-way copy from the logic to the widgets. Replaced text puts the caret at the end. The style
// sheet is rebuilt each time to keep the masking character and add a window-coloured background
// when menuColour is set.
void TFormChangePassword::Sync()
{
    syncing_ = true;
    struct Pair {
        QLineEdit* w;
        const ChangePasswordLogic::Edit& e;
    };
    const Pair pairs[] = {{password_, logic_.password}, {new_, logic_.newPassword}, {confirm_, logic_.confirm}};
    for (const auto& p : pairs) {
        const QString text = QString::fromStdString(p.e.text);
        if (p.w->text() != text) {
            p.w->setText(text);
            p.w->setCursorPosition(int(text.size()));
        }
        p.w->setEnabled(p.e.enabled);
        p.w->setStyleSheet(QString("lineedit-password-character: 42;") +
                           (p.e.menuColour ? " background-color: palette(window);" : ""));
    }
    ok_->setEnabled(logic_.okEnabled);
    status_->showMessage(QString::fromStdString(logic_.statusText));
    // PwField::None leaves focus where it is; selectAll applies only when the target is an edit,
    // never the OK button.
    QWidget* target = nullptr;
    switch (logic_.focus) {
    case PwField::Password: target = password_; break;
    case PwField::New: target = new_; break;
    case PwField::Confirm: target = confirm_; break;
    case PwField::Ok: target = ok_; break;
    case PwField::None: break;
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(target); e && logic_.selectAll)
            e->selectAll();
    }
    syncing_ = false;
}

bool TFormChangePassword::eventFilter(QObject* watched, QEvent* e)
{
    // During Sync, and for the current-password edit, events pass through untouched, so focus
    // moves made by Sync do not trigger the confirm handling below.
    if (syncing_ || (watched != new_ && watched != confirm_))
        return QDialog::eventFilter(watched, e);
    const PwField which = watched == new_ ? PwField::New : PwField::Confirm;
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Enter is taken over only while the text is shorter than kPasswordLength; at full length
        // it passes on to the dialog. Returning true consumes the key.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            static_cast<QLineEdit*>(watched)->text().size() < int(kPasswordLength)) {
            logic_.EnterKey(which);
            Sync();
            return true;
        }
    } else if (e->type() == QEvent::FocusIn && which == PwField::Confirm) {
        // Only a move by the user counts, not the return from a message box.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason) {
            // After the focus event: the notice is a modal box of its own.
            QTimer::singleShot(0, this, [this] {
                logic_.EnterConfirm();
                Sync();
            });
        }
    } else if (e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Losing focus to another window or a popup does not count as leaving the field; otherwise
        // only the OK state is refreshed, not a full Sync.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            logic_.Leave();
            ok_->setEnabled(logic_.okEnabled);
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFormChangePassword::showEvent(QShowEvent* e)
{
    // Placement, Activate and then Sync, so the first paint already reflects the logic's start
    // state.
    QDialog::showEvent(e);
    PlaceOverMainWindow(this, c_.p.MainFormGeometry);
    logic_.Activate();
    Sync();
}

void TFormChangePassword::done(int r)
{
    // done covers accept, reject and window close alike; the logic is closed and OK disabled
    // before the base class ends the dialog.
    logic_.Close();
    ok_->setEnabled(false);
    QDialog::done(r);
}

// ------------------------------------------------------------ Log File Viewer

TFormLog::TFormLog(Program& program, QWidget* mainWindow, QWidget* parent)
    : QDialog(parent), p_(program), main_(mainWindow)
{
    setObjectName("FormLog");
    setModal(true);
    auto* l = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l->addWidget(memo_);
    setFixedSize(688, 446);
}

void TFormLog::Prepare()
{
    // The caption is rebuilt and the window centred over the main window's frame on every show.
    setWindowTitle(QString(AppTitle) + kLogViewerCaptionSuffix);
    if (main_) {
        const QRect g = main_->frameGeometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
    std::vector<std::string> current;
    for (const auto& line : memo_->toPlainText().split('\n'))
        current.push_back(line.toStdString());
    // Splitting empty text yields one empty string, so an empty memo is passed on as no lines at
    // all.
    if (memo_->toPlainText().isEmpty())
        current.clear();
    // The current lines go to LogViewerLines with the log path; an empty result leaves the memo as
    // it was.
    auto lines = LogViewerLines(p_.LogFilePath, current);
    if (!lines)
        return;
    QStringList out;
    for (const auto& s : *lines)
        out << QString::fromLocal8Bit(s.c_str());
    memo_->setPlainText(out.join('\n'));
}

void TFormLog::showEvent(QShowEvent* e)
{
    // Contents are filled before the base show handler runs.
    Prepare();
    QDialog::showEvent(e);
}

} // namespace nv
