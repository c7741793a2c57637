// The program's small windows. Each lives from start-up to the end of the
// program and is shown modally when needed.
#pragma once

#include "Program.h"

#include <QDialog>

class QPlainTextEdit;
class QTimer;

namespace nv {

// A window whose contents another part of the program fills in.
class PlainDialog : public QDialog {
    Q_OBJECT
public:
    PlainDialog(const char* objectName, const QString& title, QWidget* parent = nullptr);
};

// Splash: closes itself at the first tick of its 3000 ms timer, which runs
// from the window's creation.
class TFormLogo : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogo(QWidget* parent = nullptr);

private:
    QTimer* timer_;
};

// Log File Viewer: shows the log file chosen with the "Log File Viewer" button.
class TFormLog : public QDialog {
    Q_OBJECT
public:
    TFormLog(Program& program, QWidget* mainWindow, QWidget* parent = nullptr);
    QPlainTextEdit* Memo() const { return memo_; }
    // What the window does when it is shown (caption, place, contents).
    void Prepare();

protected:
    void showEvent(QShowEvent* e) override;

private:
    Program& p_;
    QWidget* main_;
    QPlainTextEdit* memo_;
};

} // namespace nv
