// The update data file viewer's windows. Both show a ViewDatLogic (images/)
// and hand it every button; they hold no logic of their own.
//
// - KQViewDat: the viewer the compile window opens on a ".dat" file
//   (Execute). Its window is built in code when the object is made, owned by
//   the window given as owner, and reads DAT files with DecodeDat.
// - TFormViewDat: the "View File" window the program makes at start and
//   never shows; it reads DAT files through Load File's loader.
//
// Control names: "LabelFile", "EditFileName", "MemoView", "ButtonLoadIni",
// "ButtonSaveIni", "ButtonLoadDat", "ButtonSaveDat".
#pragma once

#include "Program.h"
#include "ViewDatLogic.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nv {

// The viewer's window, in one of its two arrangements.
class ViewDatWindow : public QDialog {
    Q_OBJECT
public:
    enum class Layout { Viewer, Form };
    ViewDatWindow(Program& program, DatReader reader, Layout layout, QWidget* parent = nullptr);

    ViewDatLogic& Logic() { return logic_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QLineEdit* FileNameBox() const { return edit_; }

    // Shows the logic's memo and file name again.
    void Refresh();
    // The memo's text as the file's bytes: one byte per character, CR LF
    // between the lines of the window.
    static std::string MemoBytes(const QPlainTextEdit* memo);
    // The bytes as the memo's characters (one character per byte).
    static QString MemoCharacters(const std::string& bytes);
    // The memo's characters that no byte of the file can hold (above
    // U+00FF), each once, in the order they first appear.
    static QString CharactersBeyondBytes(const QPlainTextEdit* memo);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildViewer();
    void BuildForm();
    void MemoEdited();
    // A save button: the memo is saved only when every character fits a byte.
    void Save(void (ViewDatLogic::*click)());

    Program& p_;
    ViewDatLogic logic_;
    QLabel* label_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* loadIni_ = nullptr;
    QPushButton* saveIni_ = nullptr;
    QPushButton* loadDat_ = nullptr;
    QPushButton* saveDat_ = nullptr;
    bool refreshing_ = false;
};

class KQViewDat {
public:
    // Builds the window, owned by `owner` (the compile window's form).
    KQViewDat(Program& program, QWidget* owner);
    ~KQViewDat();
    KQViewDat(const KQViewDat&) = delete;
    KQViewDat& operator=(const KQViewDat&) = delete;

    // Makes `path` the current file and shows the window modally; returns
    // when the user closes it.
    void Execute(const std::string& path);

    ViewDatWindow* Window() const { return window_.data(); }

private:
    QPointer<ViewDatWindow> window_;
};

// The form-designed viewer: caption "View File", never shown by a command.
class TFormViewDat : public ViewDatWindow {
    Q_OBJECT
public:
    explicit TFormViewDat(Program& program, QWidget* parent = nullptr);
};

} // namespace nv
