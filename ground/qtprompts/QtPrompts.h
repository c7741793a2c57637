// The prompt seam on real Qt windows.
#pragma once

#include "Prompts.h"

#include <QDialog>
#include <QPointer>
#include <map>

class QWidget;

namespace nv {

class QtPrompts : public Prompts {
public:
    // Message boxes without a placement are centred on `parent`.
    void SetParent(QWidget* parent) { parent_ = parent; }
    // The modal dialogs, by the class name of their window.
    void RegisterDialog(const std::string& name, QDialog* dialog) { dialogs_[name] = dialog; }
    QDialog* Dialog(const std::string& name) const;

    MsgAnswer MessageBox(const MessageRequest& request) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
    DialogResult ShowModal(const std::string& dialogName) override;

private:
    QWidget* Parent() const;
    QWidget* parent_ = nullptr;
    std::map<std::string, QPointer<QDialog>> dialogs_;
};

} // namespace nv
