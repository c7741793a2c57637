/*
 * Sets up the small dialogs. A PlainDialog only gets its object name and title and is made modal.
 * TFormLogo is a frameless splash screen that accepts itself on a timer tick. TFormLog is a
 * fixed-size, read-only, non-wrapping viewer. Each time TFormLog is shown, showEvent runs Prepare,
 * which sets the caption, centres the window over the main window and hands the memo's current
 * lines to LogViewerLines. The memo text is replaced only when that call returns lines.
 */
#include "Dialogs.h"

#include "Shell.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace nv {

PlainDialog::PlainDialog(const char* objectName, const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(true);
}

TFormLogo::TFormLogo(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setObjectName("FormLogo");
    setWindowTitle(AppTitle);
    setStyleSheet("background-color: silver;");
    resize(420, 317);
    // The timer repeats and starts at creation, so the 3000 ms count runs from construction, not
    // from show. A window shown after a tick closes at the next tick that finds it visible.
    timer_ = new QTimer(this);
    timer_->setInterval(3000);
    // Ticks that find the window hidden change nothing.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            accept();
    });
    timer_->start();
}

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
    setWindowTitle(QString(AppTitle) + kLogViewerCaptionSuffix);
    if (main_) {
        const QRect g = main_->frameGeometry();
        // Centres the window on the main window's frame. For example, a frame with left 100 and
        // width 888 gives 100 + (888 − 688) / 2 = 200.
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
    std::vector<std::string> current;
    for (const auto& line : memo_->toPlainText().split('\n'))
        current.push_back(line.toStdString());
    // Splitting empty text yields one empty string, so the list is cleared to pass no lines.
    if (memo_->toPlainText().isEmpty())
        current.clear();
    auto lines = LogViewerLines(p_.LogFilePath, current);
    // When no lines come back, the memo keeps its previous text.
    if (!lines)
        return;
    QStringList out;
    for (const auto& s : *lines)
        out << QString::fromLocal8Bit(s.c_str());
    memo_->setPlainText(out.join('\n'));
}

void TFormLog::showEvent(QShowEvent* e)
{
    // Prepare runs before the base handler, so caption, position and text are set before the
    // window appears.
    Prepare();
    QDialog::showEvent(e);
}

} // namespace nv
