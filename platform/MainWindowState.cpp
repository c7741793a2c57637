/*
 * Keeps everything the main window shows: nineteen device rows, two status panels, progress,
 * window and system-menu flags, caption, named controls, the log and the ini memo text. Each
 * setter stores its value first and then calls Notify with a Change that names what moved, so the
 * window's onChange hook can redraw just that part. Row and status setters index with at(), so a
 * bad index throws std::out_of_range before anything is stored or reported. SetTicked also runs
 * onCheckBoxClick after onChange, and only when the tick really flipped.
 */
#include "MainWindowState.h"

namespace nv {

// ControlState is {visible, enabled}, so the two buttons start shown but disabled, and P2WMerge
// starts hidden and disabled. Any other name reads as shown and enabled.
MainWindowState::MainWindowState()
{
    // Start state of the window's buttons.
    controls_["BitBtnUpdate"] = {true, false};
    controls_["BitBtnClose"] = {true, false};
    controls_["P2WMerge"] = {false, false};
}

void MainWindowState::Notify(Change c)
{
    // With no hook set, as in tests that only read the state, a change is stored and nothing else
    // happens.
    if (onChange)
        onChange(c);
}

void MainWindowState::SetBoxEnabled(int i, bool enabled)
{
    rows_.at(size_t(i)).boxEnabled = enabled;
    Notify({Change::Row, i, {}});
}

void MainWindowState::SetTicked(int i, bool ticked)
{
    auto& r = rows_.at(size_t(i));
    // Comparing before the write means ticking a box that is already ticked still notifies the
    // window but does not rerun the click handler.
    const bool changed = r.ticked != ticked;
    r.ticked = ticked;
    Notify({Change::Row, i, {}});
    // As with the real control, a click handler runs when the state changes.
    if (changed && onCheckBoxClick)
        onCheckBoxClick(i);
}

void MainWindowState::SetEditsEnabled(int i, bool enabled)
{
    rows_.at(size_t(i)).editsEnabled = enabled;
    Notify({Change::Row, i, {}});
}

void MainWindowState::SetEditText(int i, RowEdit which, const std::string& text)
{
    auto& r = rows_.at(size_t(i));
    switch (which) {
    case RowEdit::Name: r.name = text; break;
    case RowEdit::CurrentSV: r.currentSV = text; break;
    case RowEdit::TargetSV: r.targetSV = text; break;
    }
    Notify({Change::Row, i, {}});
}

void MainWindowState::SetStatusText(int panel, const std::string& text)
{
    status_.at(size_t(panel)) = text;
    Notify({Change::Status, panel, {}});
}

void MainWindowState::SetProgress(int position, int max)
{
    progressPos_ = position;
    progressMax_ = max;
    Notify({Change::Progress, 0, {}});
}

void MainWindowState::SetWindowEnabled(bool enabled)
{
    windowEnabled_ = enabled;
    Notify({Change::Window, 0, {}});
}

void MainWindowState::SetSystemMenuEnabled(bool enabled)
{
    systemMenuEnabled_ = enabled;
    Notify({Change::SystemMenu, 0, {}});
}

void MainWindowState::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Notify({Change::Caption, 0, {}});
}

ControlState MainWindowState::Control(const std::string& name) const
{
    auto it = controls_.find(name);
    // An unknown name yields a default ControlState (visible, enabled) without adding an entry.
    return it == controls_.end() ? ControlState{} : it->second;
}

void MainWindowState::SetControlEnabled(const std::string& name, bool enabled)
{
    // operator[] adds a new name as visible and enabled, then overwrites this one flag.
    controls_[name].enabled = enabled;
    Notify({Change::Control, 0, name});
}

void MainWindowState::SetControlVisible(const std::string& name, bool visible)
{
    controls_[name].visible = visible;
    Notify({Change::Control, 0, name});
}

bool MainWindowState::ControlChecked(const std::string& name) const
{
    auto it = checked_.find(name);
    // A name never set reads as unchecked.
    return it != checked_.end() && it->second;
}

void MainWindowState::SetControlChecked(const std::string& name, bool checked)
{
    checked_[name] = checked;
    Notify({Change::Control, 0, name});
}

void MainWindowState::AppendLogLine(const std::string& line)
{
    log_.push_back(line);
    // The index is the new line's position: the third line appended reports 2.
    Notify({Change::LogLine, int(log_.size() - 1), {}});
}

void MainWindowState::SetMemoIniText(const std::string& text)
{
    memoIni_ = text;
    Notify({Change::MemoIni, 0, {}});
}

} // namespace nv
