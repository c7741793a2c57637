// Main-window state seam: everything the logic shows in the main window.
// The logic changes it only through these calls; the real window mirrors it
// through the change callback and tests read it directly. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace nv {

constexpr int kDeviceCount = 19;

enum class RowEdit { Name, CurrentSV, TargetSV };

struct DeviceRowState {
    bool boxEnabled = false;
    bool ticked = false;
    bool editsEnabled = false;
    std::string name;      // Edit<suffix>
    std::string currentSV; // EditSV_<suffix>
    std::string targetSV;  // EditTargetSV_<suffix>
};

struct ControlState {
    bool visible = true;
    bool enabled = true;
};

struct Change {
    enum Kind { Row, Status, Progress, Window, Control, LogLine, MemoIni, SystemMenu, Caption } kind;
    int index = 0; // row index, status panel, ...
    std::string name; // control name for Control
};

class MainWindowState {
public:
    MainWindowState();

    // ---- device rows
    const DeviceRowState& Row(int i) const { return rows_.at(size_t(i)); }
    void SetBoxEnabled(int i, bool enabled);
    // A tick changed by code runs the same handler as a user's click.
    void SetTicked(int i, bool ticked);
    // What the window calls when the user clicks a box.
    void UserClickedBox(int i, bool ticked) { SetTicked(i, ticked); }
    void SetEditsEnabled(int i, bool enabled);
    void SetEditText(int i, RowEdit which, const std::string& text);
    // The handler every row check box runs on a click (set by the session logic).
    std::function<void(int)> onCheckBoxClick;

    // ---- status bar, progress bar
    const std::string& StatusText(int panel) const { return status_.at(size_t(panel)); }
    void SetStatusText(int panel, const std::string& text);
    int ProgressPosition() const { return progressPos_; }
    int ProgressMax() const { return progressMax_; }
    void SetProgress(int position, int max);
    void SetProgressPosition(int position) { SetProgress(position, progressMax_); }

    // ---- window, buttons, menus
    bool WindowEnabled() const { return windowEnabled_; }
    void SetWindowEnabled(bool enabled);
    bool SystemMenuEnabled() const { return systemMenuEnabled_; }
    void SetSystemMenuEnabled(bool enabled);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // Buttons and check boxes other than the rows, by object name
    // ("BitBtnUpdate", "BitBtnConnect", "CheckBoxDef", ...).
    ControlState Control(const std::string& name) const;
    void SetControlEnabled(const std::string& name, bool enabled);
    void SetControlVisible(const std::string& name, bool visible);
    bool ControlChecked(const std::string& name) const;
    void SetControlChecked(const std::string& name, bool checked);

    // ---- memos
    const std::vector<std::string>& LogLines() const { return log_; }
    void AppendLogLine(const std::string& line);
    const std::string& MemoIniText() const { return memoIni_; }
    void SetMemoIniText(const std::string& text);

    // The window's hook: called after every change.
    std::function<void(const Change&)> onChange;

private:
    void Notify(Change c);

    std::array<DeviceRowState, kDeviceCount> rows_{};
    std::array<std::string, 2> status_{};
    int progressPos_ = 0;
    int progressMax_ = 100;
    bool windowEnabled_ = true;
    bool systemMenuEnabled_ = true;
    std::string caption_;
    std::map<std::string, ControlState> controls_;
    std::map<std::string, bool> checked_;
    std::vector<std::string> log_;
    std::string memoIni_;
};

} // namespace nv
