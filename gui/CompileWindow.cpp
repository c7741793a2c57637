/*
 * A fixed-size modal dialog that shows KQCompile's state and forwards every command to it.
 * Controls are built once. KQCompile's onChange calls Refresh, which copies the Select list and
 * text, the row texts, the Load File states and the status line into the controls. refreshing_
 * stops signals raised while Refresh rewrites the Select box from counting as the user's choice.
 */
#include "CompileWindow.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace nv {

namespace {
// Layout of the window (pixels).
constexpr int kLeft = 12, kTop = 50, kExtraHeight = 140, kButtonWidth = 85, kRowHeight = 25, kColumnWidth = 120,
              kPanelWidth = 3 * kColumnWidth + 75;
// kPanelWidth is 3 × 120 + 75 = 435, so the width is 12 + 435 + 85 + 20.
constexpr int kWidth = kLeft + kPanelWidth + kButtonWidth + 20;                  // 552
constexpr int kHeight = CompileRowCount * kRowHeight + kTop + kExtraHeight;     // 665
} // namespace

KQCompileForm::KQCompileForm(KQCompile& compiler, QWidget* parent) : QDialog(parent), c_(compiler)
{
    setObjectName("KQCompileForm");
    setWindowTitle(AppTitle);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    setModal(true);
    BuildForm();
    // Set before the first Refresh, so every later change in the logic is mirrored.
    c_.onChange = [this] { Refresh(); };
    Refresh();
}

void KQCompileForm::BuildForm()
{
    auto* caption = new QLabel("Select", this);
    caption->setObjectName("LabelSelect");
    caption->move(24, 22);
    caption->adjustSize();
    select_ = new QComboBox(this);
    select_->setObjectName("ComboBoxSelect");
    select_->setEditable(true);
    select_->setInsertPolicy(QComboBox::NoInsert);
    select_->setGeometry(62, 18, 385, 24);
    // The three signals can report the same text, for example when Return is pressed and editing
    // then finishes. SelectCommitted drops a text equal to SelectText.
    connect(select_, &QComboBox::activated, this, [this](int i) { SelectCommitted(select_->itemText(i)); });
    connect(select_->lineEdit(), &QLineEdit::returnPressed, this, [this] { SelectCommitted(select_->currentText()); });
    connect(select_->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { SelectCommitted(select_->currentText()); });

    auto* panel = new QFrame(this);
    panel->setObjectName("PanelRows");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // One header row plus one row per entry, plus 5 pixels: 20 × 25 + 5 = 505 for 19 rows.
    panel->setGeometry(kLeft, kTop, kPanelWidth, (CompileRowCount + 1) * kRowHeight + 5);
    // Each column starts 125 pixels after the previous one. The headers and the edits share these
    // values, so each edit sits under its header.
    const int left[3] = {12, 137, 262};
    const int width[3] = {120, 120, 160};
    const char* heads[3] = {"Device", "Target Firmware", "File"};
    for (int k = 0; k < 3; ++k) {
        auto* head = new QLabel(heads[k], panel);
        // Spaces are removed, so "Target Firmware" gives "LabelTargetFirmware".
        head->setObjectName(QString("Label") + QString(heads[k]).remove(' '));
        head->setAlignment(Qt::AlignCenter);
        QFont f = head->font();
        f.setPointSize(10);
        head->setFont(f);
        head->setGeometry(left[k], 4, width[k], 18);
    }
    for (int i = 0; i < CompileRowCount; ++i) {
        Row& r = rows_[size_t(i)];
        // Row i sits one row below the header inside the panel. The Load File button is a child of
        // the dialog, so it adds kTop to line up with its row.
        const int top = (i + 1) * kRowHeight;
        QLineEdit** edits[3] = {&r.device, &r.target, &r.file};
        const char* names[3] = {"EditDevice_", "EditTargetFirmware_", "EditFile_"};
        for (int k = 0; k < 3; ++k) {
            auto* e = new QLineEdit(panel);
            e->setObjectName(names[k] + QString::number(i));
            e->setReadOnly(true);
            e->setGeometry(left[k], top, width[k], 22);
            *edits[k] = e;
        }
        r.load = new QPushButton("Load File", this);
        r.load->setObjectName("ButtonLoadFile_" + QString::number(i));
        r.load->setGeometry(kLeft + kPanelWidth + 5, top + kTop, kButtonWidth, 24);
        // i is captured by value, so each button loads its own row.
        connect(r.load, &QPushButton::clicked, this, [this, i] { c_.LoadFileClick(i); });
    }
    // The sheet's technical values (section, processor, addresses) are not
    // shown: only the sheet sets them.

    const int buttonsTop = kTop + (CompileRowCount + 1) * kRowHeight + 10; // 560
    auto* defaults = new QPushButton("CP Defaults", this);
    defaults->setObjectName("ButtonCpDefaults");
    // CP Defaults ends at the panel's right edge, and Compile and Dat File Viewer sit in the
    // button column.
    defaults->setGeometry(kLeft + kPanelWidth - kButtonWidth, buttonsTop, kButtonWidth, 24);
    connect(defaults, &QPushButton::clicked, this, [this] { c_.SelectDefaultsFile(); });
    auto* compile = new QPushButton("Compile", this);
    compile->setObjectName("ButtonCompile");
    compile->setGeometry(kLeft + kPanelWidth + 5, buttonsTop, kButtonWidth, 24);
    connect(compile, &QPushButton::clicked, this, [this] { c_.Compile(); });
    auto* viewer = new QPushButton("Dat File Viewer", this);
    viewer->setObjectName("ButtonDatFileViewer");
    viewer->setGeometry(kLeft + kPanelWidth + 5, buttonsTop + kRowHeight, kButtonWidth, 24);
    connect(viewer, &QPushButton::clicked, this, [this] { c_.ViewDatClick(); });

    // Return in the Select box commits the typed name; it must not press a
    // button of the dialog as well.
    for (auto* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        // The buttons keep their width; a caption that does not fit gets a
        // smaller font.
        QFont f = b->font();
        // Shrinks the font one point at a time until the caption plus a 10-pixel margin fits,
        // stopping at 6 points.
        while (f.pointSize() > 6 && QFontMetrics(f).horizontalAdvance(b->text()) + 10 > b->width())
            f.setPointSize(f.pointSize() - 1);
        b->setFont(f);
    }

    status_ = new QStatusBar(this);
    status_->setObjectName("StatusBarCompile");
    status_->setSizeGripEnabled(false);
    // Placed along the bottom 22 pixels of the fixed window.
    status_->setGeometry(0, kHeight - 22, kWidth, 22);
}

void KQCompileForm::SelectCommitted(const QString& text)
{
    // Signals raised while Refresh rewrites the box are not the user's choice.
    if (refreshing_)
        return;
    const std::string name = text.toStdString();
    if (name == c_.SelectText)
        return;
    c_.SelectChange(name);
}

void KQCompileForm::Refresh()
{
    refreshing_ = true;
    QStringList items;
    for (const auto& name : c_.SelectItems)
        items << QString::fromStdString(name);
    QStringList shown;
    for (int i = 0; i < select_->count(); ++i)
        shown << select_->itemText(i);
    // The list is rebuilt only when the items differ, so a refresh does not clear the box
    // needlessly.
    if (shown != items) {
        select_->clear();
        select_->addItems(items);
    }
    const QString text = QString::fromStdString(c_.SelectText);
    // Left alone when it already shows the text.
    if (select_->currentText() != text)
        select_->setEditText(text);
    for (int i = 0; i < CompileRowCount; ++i) {
        const auto& f = c_.Rows[size_t(i)];
        Row& r = rows_[size_t(i)];
        r.device->setText(QString::fromStdString(f.Device));
        r.target->setText(QString::fromStdString(f.TargetFirmware));
        r.file->setText(QString::fromStdString(f.File));
        // Long texts show their beginning.
        for (auto* e : {r.device, r.target, r.file})
            e->setCursorPosition(0);
        // Disabled rows cannot start a load.
        r.load->setEnabled(f.LoadFileEnabled);
    }
    status_->showMessage(QString::fromStdString(c_.StatusLine));
    refreshing_ = false;
}

void KQCompileForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    c_.FormShow();
    // Checked after FormShow has run, so focus goes to the box only when it is enabled then.
    if (select_->isEnabled())
        select_->setFocus();
}

void KQCompileForm::Execute()
{
    // Message boxes and file dialogs asked for meanwhile come over this
    // window, the active modal one.
    exec();
}

} // namespace nv
