/*
 * Shows the prompt interface's message boxes, file dialogs and named modal dialogs as Qt windows,
 * each run modally, and maps Qt's answer back to the program's enums. Every prompt is owned by
 * Parent(): the active modal widget when there is one, else the window given to SetParent. Dialogs
 * are registered by name and held through QPointer, so one destroyed elsewhere reads as null. A
 * cancelled or closed prompt yields Cancel or nullopt.
 */
#include "QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace nv {

QDialog* QtPrompts::Dialog(const std::string& name) const
{
    auto it = dialogs_.find(name);
    // Null for an unknown name and for a registered dialog that has since been destroyed.
    return it == dialogs_.end() ? nullptr : it->second.data();
}

QWidget* QtPrompts::Parent() const
{
    // A box asked for by a modal window comes over that window.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return parent_;
}

MsgAnswer QtPrompts::MessageBox(const MessageRequest& r)
{
    QMessageBox box(Parent());
    box.setWindowTitle(QString::fromStdString(r.caption));
    box.setText(QString::fromStdString(r.text));
    switch (r.icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
    }
    switch (r.buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // placeAt needs exactly two entries and placeOver exactly four, with placeAt checked first;
    // with neither, Qt places the box itself.
    if (r.placeAt.size() == 2) {
        box.adjustSize();
        box.move(r.placeAt[0], r.placeAt[1]);
        if (r.size.size() == 2) {
            // The box sizes itself from its layout when shown; a spacer of
            // the asked size makes it at least that big.
            if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
                // With size {400, 300} and a hint 220 tall, this adds a spacer 400 wide and 80
                // tall on a new bottom row. A hint taller than asked gives 0, so the box only
                // grows.
                const int extra = std::max(r.size[1] - box.sizeHint().height(), 0);
                grid->addItem(new QSpacerItem(r.size[0], extra, QSizePolicy::Minimum, QSizePolicy::Fixed),
                              grid->rowCount(), 0, 1, grid->columnCount());
            }
            box.adjustSize();
        }
    } else if (r.placeOver.size() == 4) {
        box.adjustSize();
        // Centres the box on the rectangle: over {100, 100, 600, 400}, a box 300 by 200 goes to
        // (250, 200). A box larger than the rectangle overhangs it evenly.
        const int left = r.placeOver[0] + (r.placeOver[2] - box.width()) / 2;
        const int top = r.placeOver[1] + (r.placeOver[3] - box.height()) / 2;
        box.move(left, top);
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    // Escape or the window's close button gives none of Ok, Yes or No, so it counts as Cancel.
    default: return MsgAnswer::Cancel;
    }
}

namespace {
QString Start(const FileDialogRequest& r)
{
    QString dir = QString::fromStdString(r.initialDir);
    // A name with '*' is a pattern, not a file, so the dialog starts in the bare directory.
    if (!r.fileName.empty() && r.fileName.find('*') == std::string::npos)
        return dir + "/" + QString::fromStdString(r.fileName);
    return dir;
}
QString Filter(const FileDialogRequest& r)
{
    // Qt splits filter entries at ";;"; the added entry lets any file be chosen.
    return QString::fromStdString(r.filter) + ";;All files (*)";
}
} // namespace

std::optional<std::string> QtPrompts::OpenFile(const FileDialogRequest& r)
{
    QString f = QFileDialog::getOpenFileName(Parent(), QString::fromStdString(r.title), Start(r), Filter(r));
    if (f.isEmpty())
        return std::nullopt;
    return f.toStdString();
}

std::optional<std::string> QtPrompts::SaveFile(const FileDialogRequest& r)
{
    QFileDialog dlg(Parent(), QString::fromStdString(r.title), Start(r), Filter(r));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QString::fromStdString(r.defaultExt));
    if (!r.overwritePrompt)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first().toStdString();
}

DialogResult QtPrompts::ShowModal(const std::string& name)
{
    QDialog* d = Dialog(name);
    if (!d)
        return DialogResult::Cancel;
    // A rejected or closed dialog, like an unknown name, counts as Cancel.
    return d->exec() == QDialog::Accepted ? DialogResult::Ok : DialogResult::Cancel;
}

} // namespace nv
