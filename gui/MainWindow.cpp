/*
 * Main window whose widgets mirror the view state held in p_.view: one row per device slot
 * (checkbox and three read-only edits), a button panel, a log memo, a hidden ini memo, two status
 * panels and a progress bar. User actions go to the view, to assignable on* callbacks or to shell
 * functions. The view reports each change through onChange, and Apply sends it to the refresh for
 * that kind of change. The constructor builds the widgets, then does one full refresh. The first
 * show defers the splash and first activation until the window is on screen. Closing is refused
 * while the view has the window disabled or the user does not confirm.
 */
#include "MainWindow.h"

#include "QtPrompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace nv {

TForm1::TForm1(Program& program, ShellServices& services, QtPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), p_(program), s_(services), prompts_(prompts)
{
    setObjectName("Form1");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    BuildControls();
    BuildMenus();
    // The content area is fixed at 1010x538 and the menu and status bar heights are added on top,
    // so the rows keep their space whatever those bars measure.
    setFixedSize(1010, 538 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());

    // Names are written into the view before onChange is installed; the ApplyRow loop below puts
    // them on screen.
    for (int i = 0; i < kDeviceSlots; ++i)
        p_.view.SetEditText(i, RowEdit::Name, DeviceName(i));
    p_.view.onChange = [this](const Change& c) { Apply(c); };
    for (int i = 0; i < kDeviceSlots; ++i)
        ApplyRow(i);
    // controls_ holds the seven buttons and CheckBoxDef, keyed by the object names the view uses.
    for (auto& [name, w] : controls_)
        ApplyControl(name);
    // Synthetic changes refresh the caption, both status panels and the progress bar, which have
    // no per-item loop.
    Apply({Change::Caption, 0, {}});
    Apply({Change::Status, 0, {}});
    Apply({Change::Status, 1, {}});
    Apply({Change::Progress, 0, {}});
    // Lines already in the view are copied first; later LogLine changes append one line each by
    // index.
    for (const auto& line : p_.view.LogLines())
        memo1_->appendPlainText(QString::fromStdString(line));
    prompts_.SetParent(this);
}

void TForm1::BuildControls()
{
    auto* central = new QWidget(this);
    auto* top = new QHBoxLayout(central);

    auto* panel = new QFrame(central);
    panel->setObjectName("PanelUpgrade");
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    grid->setVerticalSpacing(1);
    auto* heading = new QLabel(
        "           Device                    Current Firmware                Target Firmware", panel);
    heading->setObjectName("LabelHeading");
    heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    grid->addWidget(heading, 0, 0, 1, 4);
    // The stretch row after the last slot keeps the device rows packed at the top of the panel.
    grid->setRowStretch(kDeviceSlots + 1, 1);
    for (int i = 0; i < kDeviceSlots; ++i) {
        const std::string sfx = DeviceRowSuffix(i);
        Row r;
        r.box = new QCheckBox(panel);
        r.box->setObjectName(QString::fromStdString("CheckBox" + sfx));
        r.name = new QLineEdit(panel);
        r.name->setObjectName(QString::fromStdString("Edit" + sfx));
        r.sv = new QLineEdit(panel);
        r.sv->setObjectName(QString::fromStdString("EditSV_" + sfx));
        r.target = new QLineEdit(panel);
        r.target->setObjectName(QString::fromStdString("EditTargetSV_" + sfx));
        for (auto* e : {r.name, r.sv, r.target}) {
            e->setReadOnly(true);
            e->setFixedHeight(21);
        }
        grid->addWidget(r.box, i + 1, 0);
        grid->addWidget(r.name, i + 1, 1);
        grid->addWidget(r.sv, i + 1, 2);
        grid->addWidget(r.target, i + 1, 3);
        // A click changes the state; the state runs the handler and the
        // window follows the state.
        connect(r.box, &QCheckBox::clicked, this, [this, i](bool on) { p_.view.UserClickedBox(i, on); });
        // rows_ is indexed by slot number, the same index used in Change::Row.
        rows_[size_t(i)] = r;
    }
    top->addWidget(panel, 3);

    auto* right = new QVBoxLayout;
    auto* buttons = new QGridLayout;
    // Each button is registered in controls_ under its object name, which is how ApplyControl and
    // ControlByName find it.
    auto addButton = [&](const char* name, const char* text, int row, int col) {
        auto* b = new QPushButton(text, central);
        b->setObjectName(name);
        buttons->addWidget(b, row, col);
        controls_[name] = b;
        return b;
    };
    auto* compile = addButton("BitBtnCompile", "Compile File", 0, 0);
    auto* load = addButton("BitBtnLoad", "Load File", 0, 1);
    auto* connectB = addButton("BitBtnConnect", "Connect", 0, 2);
    auto* update = addButton("BitBtnUpdate", "Update", 1, 0);
    auto* close = addButton("BitBtnClose", "Disconnect", 1, 1);
    auto* log = addButton("BitBtnLog", "Log File Viewer", 1, 2);
    auto* merge = addButton("P2WMerge", "2WP Merge", 2, 0);
    auto* def = new QCheckBox("Load defaults", central);
    def->setObjectName("CheckBoxDef");
    buttons->addWidget(def, 2, 1);
    controls_["CheckBoxDef"] = def;
    right->addLayout(buttons);

    memo1_ = new QPlainTextEdit(central);
    memo1_->setObjectName("Memo1");
    memo1_->setReadOnly(true);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    right->addWidget(memo1_, 1);
    memoIni_ = new QPlainTextEdit(central);
    memoIni_->setObjectName("MemoIni");
    memoIni_->setReadOnly(true);
    memoIni_->setVisible(false);
    right->addWidget(memoIni_);
    top->addLayout(right, 2);
    setCentralWidget(central);

    status_[0] = new QLabel(this);
    status_[0]->setObjectName("StatusBar1Panel0");
    status_[0]->setFixedWidth(265);
    status_[1] = new QLabel(this);
    status_[1]->setObjectName("StatusBar1Panel1");
    status_[1]->setFixedWidth(195);
    statusBar()->setObjectName("StatusBar1");
    statusBar()->addWidget(status_[0]);
    statusBar()->addWidget(status_[1]);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar1");
    statusBar()->addPermanentWidget(progress_, 1);

    // The returned lambda holds a reference to the member std::function, so the callback is looked
    // up at click time; assigning onCompile and the others after construction works, and an empty
    // one does nothing.
    auto call = [](std::function<void()>& f) {
        return [&f] {
            if (f)
                f();
        };
    };
    connect(compile, &QPushButton::clicked, this, call(onCompile));
    connect(load, &QPushButton::clicked, this, call(onLoadFile));
    connect(connectB, &QPushButton::clicked, this, call(onConnect));
    connect(update, &QPushButton::clicked, this, call(onUpdate));
    connect(merge, &QPushButton::clicked, this, call(onMerge));
    connect(close, &QPushButton::clicked, this, [this] { AcCloseExecute(p_, s_); });
    connect(log, &QPushButton::clicked, this, [this] { AcLogFileViewerExecute(p_); });
    // setChecked in ApplyControl also fires toggled, which writes the same value straight back to
    // the view.
    connect(def, &QCheckBox::toggled, this, [this](bool on) { p_.view.SetControlChecked("CheckBoxDef", on); });
}

void TForm1::BuildMenus()
{
    menuSystem_ = menuBar()->addMenu("System");
    menuSystem_->setObjectName("MenuSystem");
    menuSystem_->addSeparator();
    auto* change = menuSystem_->addAction("Change Password");
    change->setObjectName("AcChangePassword");
    auto* setPort = menuSystem_->addAction("Set COM Port");
    setPort->setObjectName("AcSetPort");
    menuSystem_->addSeparator();
    auto* close = menuSystem_->addAction("Close");
    close->setObjectName("AcClose");
    auto* help = menuBar()->addMenu("Help");
    help->setObjectName("MenuHelp");
    auto* itemHelp = help->addAction("Help");
    itemHelp->setObjectName("ItemHelp");
    itemHelp->setShortcut(QKeySequence(Qt::Key_F1));
    auto* about = help->addAction("About");
    about->setObjectName("ItemAbout");

    // An unassigned callback makes the menu item do nothing.
    connect(change, &QAction::triggered, this, [this] { if (onChangePassword) onChangePassword(); });
    connect(setPort, &QAction::triggered, this, [this] { if (onSetPort) onSetPort(); });
    connect(close, &QAction::triggered, this, [this] { AcCloseExecute(p_, s_); });
    connect(itemHelp, &QAction::triggered, this, [this] { OpenHelp(p_, s_); });
    // Without onAbout, the about box is shown through the prompts by name.
    connect(about, &QAction::triggered, this, [this] {
        if (onAbout)
            onAbout();
        else
            prompts_.ShowModal("TFormAbout");
    });
}

QWidget* TForm1::ControlByName(const std::string& name) const
{
    auto it = controls_.find(name);
    // Unknown names give nullptr, which ApplyControl ignores.
    return it == controls_.end() ? nullptr : it->second;
}

void TForm1::ApplyRow(int i)
{
    const auto& s = p_.view.Row(i);
    auto& r = rows_[size_t(i)];
    r.box->setEnabled(s.boxEnabled);
    // Checked state is set only when it differs; setChecked does not emit clicked, so this never
    // calls UserClickedBox.
    if (r.box->isChecked() != s.ticked)
        r.box->setChecked(s.ticked);
    r.name->setText(QString::fromStdString(s.name));
    r.sv->setText(QString::fromStdString(s.currentSV));
    r.target->setText(QString::fromStdString(s.targetSV));
    for (auto* e : {r.name, r.sv, r.target})
        e->setEnabled(s.editsEnabled);
}

void TForm1::ApplyControl(const std::string& name)
{
    QWidget* w = ControlByName(name);
    if (!w)
        return;
    const auto st = p_.view.Control(name);
    w->setVisible(st.visible);
    w->setEnabled(st.enabled);
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        // Only checkboxes take a checked state; buttons get visibility and enabled state alone.
        const bool on = p_.view.ControlChecked(name);
        if (box->isChecked() != on)
            box->setChecked(on);
    }
}

void TForm1::Apply(const Change& c)
{
    switch (c.kind) {
    case Change::Row: ApplyRow(c.index); break;
    case Change::Status: status_[c.index]->setText(QString::fromStdString(p_.view.StatusText(c.index))); break;
    case Change::Progress:
        progress_->setMaximum(p_.view.ProgressMax());
        progress_->setValue(p_.view.ProgressPosition());
        break;
    // The central widget and the menu bar follow the same flag that closeEvent checks.
    case Change::Window: centralWidget()->setEnabled(p_.view.WindowEnabled()); menuBar()->setEnabled(p_.view.WindowEnabled()); break;
    case Change::Control: ApplyControl(c.name); break;
    case Change::LogLine:
        // at() throws std::out_of_range if the index is past the view's lines.
        memo1_->appendPlainText(QString::fromStdString(p_.view.LogLines().at(size_t(c.index))));
        break;
    case Change::MemoIni: memoIni_->setPlainText(QString::fromStdString(p_.view.MemoIniText())); break;
    case Change::SystemMenu: menuSystem_->setEnabled(p_.view.SystemMenuEnabled()); break;
    case Change::Caption:
        setWindowTitle(QString::fromStdString(p_.view.Caption()));
        // Clearing the display name keeps Qt from adding it to the caption, so the title is
        // exactly the view's text.
        QApplication::setApplicationDisplayName(QString());
        break;
    }
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Only the first show schedules the splash and first activation; later shows, such as after a
    // minimise, skip it.
    if (shown_)
        return;
    shown_ = true;
    // The splash and the first activation run once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        // The splash is shown first, then first activation runs.
        FormShow();
        FormActivate();
    });
}

void TForm1::FormShow()
{
    prompts_.ShowModal("TFormLogo");
}

void TForm1::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
}

void TForm1::FormActivate()
{
    // Returns at once when p_.FirstActivation is set; otherwise the frame rectangle is passed in
    // top, left, height, width order, and a false result closes the window.
    if (p_.FirstActivation)
        return;
    const QRect g = frameGeometry();
    if (!RunFirstActivation(p_, s_, Geometry{g.top(), g.left(), g.height(), g.width()}))
        close();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // A running connect or update holds the window disabled; it cannot be
    // closed in the middle of a session.
    if (!p_.view.WindowEnabled()) {
        e->ignore();
        return;
    }
    // ConfirmClose gets the last word; declining leaves the window open.
    if (!ConfirmClose(p_, s_)) {
        e->ignore();
        return;
    }
    e->accept();
    // Quits the application explicitly rather than relying on the last window closing.
    QApplication::quit();
}

} // namespace nv
