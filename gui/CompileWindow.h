// The compile window behind "Compile File": the Select box with the compile
// sheets, the 19 rows (Device, Target Firmware, File and "Load File"), "CP
// Defaults", "Compile", "Dat File Viewer" and the status line. It shows the
// state of KQCompile (compile/KQCompile.h) and hands it every command.
#pragma once

#include "KQCompile.h"

#include <QDialog>
#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace nv {

class KQCompileForm : public QDialog {
    Q_OBJECT
public:
    explicit KQCompileForm(KQCompile& compiler, QWidget* parent = nullptr);

    // Shows the window modally (KQCompile::Execute).
    void Execute();
    // Mirrors the logic's state into the controls.
    void Refresh();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildForm();
    void SelectCommitted(const QString& text);

    KQCompile& c_;
    QComboBox* select_ = nullptr;
    QStatusBar* status_ = nullptr;
    struct Row {
        QLineEdit* device = nullptr;
        QLineEdit* target = nullptr;
        QLineEdit* file = nullptr;
        QPushButton* load = nullptr;
    };
    std::array<Row, CompileRowCount> rows_{};
    bool refreshing_ = false;
};

} // namespace nv
