// TForm1: the main window. It shows the main-window state and hands every
// command to the logic; it holds no logic of its own.
#pragma once

#include "Program.h"
#include "Shell.h"

#include <QMainWindow>
#include <array>
#include <map>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QFrame;

namespace nv {

class QtPrompts;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(Program& program, ShellServices& services, QtPrompts& prompts, QWidget* parent = nullptr);

    // Commands that later parts of the program attach to the buttons.
    std::function<void()> onLoadFile, onConnect, onUpdate, onCompile, onMerge, onSetPort,
        onChangePassword, onAbout;

    // The first activation's work; runs once (also callable by tests).
    void FormActivate();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildControls();
    void BuildMenus();
    void Apply(const Change& c);
    void ApplyRow(int i);
    void ApplyControl(const std::string& name);
    QWidget* ControlByName(const std::string& name) const;
    void FormShow();

    Program& p_;
    ShellServices& s_;
    QtPrompts& prompts_;
    bool shown_ = false;

    struct Row {
        QCheckBox* box;
        QLineEdit* name;
        QLineEdit* sv;
        QLineEdit* target;
    };
    std::array<Row, kDeviceSlots> rows_{};
    QPlainTextEdit* memo1_ = nullptr;
    QPlainTextEdit* memoIni_ = nullptr;
    QLabel* status_[2] = {nullptr, nullptr};
    QProgressBar* progress_ = nullptr;
    QMenu* menuSystem_ = nullptr;
    std::map<std::string, QWidget*> controls_;
};

} // namespace nv
