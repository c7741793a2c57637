// The program's small windows. Each lives from start-up to the end of the
// program and is shown modally when needed; each hands its events to the
// logic in shell/ and shows the result.
#pragma once

#include "Boot.h"
#include "PasswordDialogs.h"
#include "Program.h"
#include "Shell.h"

#include <QDialog>
#include <QLabel>

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;

namespace nv {

// A label that opens its text when clicked (hand cursor, blue underlined italic).
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The product version of this build ("" when the build has none).
QString ProductVersion();

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    TFormAbout(Program& program, ShellServices& services, QWidget* parent = nullptr);
    void FormActivate();
    void WebClick(LinkLabel* link, bool web);

protected:
    void showEvent(QShowEvent* e) override;

private:
    Program& p_;
    ShellServices& s_;
    QLabel* application_;
    QLabel* ver_;
};

// Splash: the product picture with the version over it; closes itself at the
// first tick of its 3000 ms timer, which runs from the window's creation.
class TFormLogo : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogo(QWidget* parent = nullptr);
    QTimer* Timer() const { return timer_; }
    bool HasPicture() const { return picture_; }

private:
    QTimer* timer_;
    bool picture_ = false;
};

class TFormCommError : public QDialog {
    Q_OBJECT
public:
    explicit TFormCommError(Program& program, QWidget* parent = nullptr);
    void FormActivate();

protected:
    void showEvent(QShowEvent* e) override;

private:
    Program& p_;
};

class TFormUpdateErr : public QDialog {
    Q_OBJECT
public:
    explicit TFormUpdateErr(Program& program, QWidget* parent = nullptr);
    void FormActivate();
    void BitBtnSaveLogClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    Program& p_;
    QLabel* label_;
};

class TFormSetPort : public QDialog {
    Q_OBJECT
public:
    TFormSetPort(ShellContext& context, QWidget* mainWindow, QWidget* parent = nullptr);
    void FormActivate();
    void BitBtnOKClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    ShellContext& c_;
    QWidget* main_;
    QComboBox* combo_;
    QRadioButton* high_;
    QRadioButton* low_;
};

class TFormPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormPassword(ShellContext& context, QWidget* parent = nullptr);
    void BitBtnEnterClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    ShellContext& c_;
    EntryPasswordLogic logic_;
    QLineEdit* edit_;
    QLabel* err_;
};

class TFormChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormChangePassword(ShellContext& context, QWidget* parent = nullptr);
    const ChangePasswordLogic& Logic() const { return logic_; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Sync();
    void Edited(QLineEdit* edit, const QString& text);
    ShellContext& c_;
    ChangePasswordLogic logic_;
    QLineEdit* password_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    QPushButton* ok_;
    QStatusBar* status_;
    bool syncing_ = false;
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
