// The real windows under the offscreen platform, found by object names.
#include "Application.h"
#include "ShellFakes.h"
#include "TestProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <thread>

namespace nv {
namespace {

// Checks the main window and its companion windows as real widgets under the offscreen platform,
// finding widgets inside Form1 by object name. SetUp builds a Program on a temp folder with a
// fixed log time, ties it to the Qt event loop, wraps it in a ShellContext and creates every
// window; TearDown destroys them. The tests read the widgets for the state that program->view
// holds, and drive the view or click widgets to see each side follow the other.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::make_unique<Program>(clock, prompts, dir.Path());
        // A fixed time text lets the Memo1 test compare log lines exactly.
        program->log.timeText = [] { return std::string("12:00:00"); };
        AttachToEventLoop(*program, qApp);
        shell = std::make_unique<ShellContext>(*program, port, runner);
        windows = CreateWindows(*shell, services, prompts);
    }
    void TearDown() override { DestroyWindows(windows); }

    template <typename T>
    T* Find(const char* name)
    {
        auto* w = windows.Form1->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    test::TempDir dir;
    ScaledClock clock{1000.0};
    QtPrompts prompts;
    ShellServices services;
    std::unique_ptr<Program> program;
    test::PtyPortControl port;
    test::RecordingRunner runner;
    std::unique_ptr<ShellContext> shell;
    Windows windows;
};

TEST_F(MainWindowTest, NineteenRowsInDeviceOrderAllDisabledAtStart)
{
    EXPECT_EQ(windows.Form1->windowTitle().toStdString(), AppTitle);
    // Each of the kDeviceSlots rows has four widgets whose names end in DeviceRowSuffix(i): a
    // check box, a name edit, a current SV edit and a target SV edit.
    for (int i = 0; i < kDeviceSlots; ++i) {
        const std::string sfx = DeviceRowSuffix(i);
        auto* box = Find<QCheckBox>(("CheckBox" + sfx).c_str());
        auto* name = Find<QLineEdit>(("Edit" + sfx).c_str());
        auto* sv = Find<QLineEdit>(("EditSV_" + sfx).c_str());
        auto* target = Find<QLineEdit>(("EditTargetSV_" + sfx).c_str());
        ASSERT_TRUE(box && name && sv && target) << sfx;
        EXPECT_FALSE(box->isEnabled()) << sfx;
        EXPECT_FALSE(box->isChecked()) << sfx;
        EXPECT_EQ(name->text().toStdString(), DeviceName(i));
        EXPECT_TRUE(sv->isReadOnly());
        EXPECT_FALSE(target->isEnabled());
    }
    // Rows run from top to bottom in device-index order.
    auto* grid = qobject_cast<QGridLayout*>(Find<QWidget>("PanelUpgrade")->layout());
    ASSERT_NE(grid, nullptr);
    // getItemPosition gives the grid row of the widget found by name. No device sits in row 0, so
    // device i is expected in row i + 1.
    auto rowOf = [&](const std::string& name) {
        int row = -1, col, rs, cs;
        grid->getItemPosition(grid->indexOf(Find<QWidget>(name.c_str())), &row, &col, &rs, &cs);
        return row;
    };
    for (int i = 0; i < kDeviceSlots; ++i) {
        const std::string sfx = DeviceRowSuffix(i);
        EXPECT_EQ(rowOf("CheckBox" + sfx), i + 1) << sfx;
        EXPECT_EQ(rowOf("EditTargetSV_" + sfx), i + 1) << sfx;
    }
    // The communication module's box is named CheckBoxComMod; no CheckBoxCM exists.
    EXPECT_NE(windows.Form1->findChild<QCheckBox*>("CheckBoxComMod"), nullptr);
    EXPECT_EQ(windows.Form1->findChild<QCheckBox*>("CheckBoxCM"), nullptr);
}

TEST_F(MainWindowTest, ButtonsAtStart)
{
    EXPECT_FALSE(Find<QPushButton>("BitBtnUpdate")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BitBtnClose")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("P2WMerge")->isEnabled());
    // P2WMerge exists, but it starts hidden and disabled.
    EXPECT_TRUE(Find<QPushButton>("P2WMerge")->isHidden());
    EXPECT_TRUE(Find<QPushButton>("BitBtnConnect")->isEnabled());
    EXPECT_EQ(Find<QPushButton>("BitBtnLoad")->text().toStdString(), "Load File");
    EXPECT_EQ(Find<QCheckBox>("CheckBoxDef")->text().toStdString(), "Load defaults");
    // Finding the two memos is the check; Find fails the test if either is missing.
    Find<QPlainTextEdit>("Memo1");
    Find<QPlainTextEdit>("MemoIni");
}

TEST_F(MainWindowTest, WindowsAreCreatedInTheirOrder)
{
    std::vector<std::string> names;
    for (auto* w : windows.order)
        names.push_back(w->objectName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Form1", "FormAbout", "FormChangePassword", "FormLogo",
                                               "FormCommError", "FormUpdateErr", "FormViewDat", "FormSetPort",
                                               "FormPassword", "FormLog"}));
}

TEST_F(MainWindowTest, TheWindowFollowsTheState)
{
    auto& v = program->view;
    int clicks = 0;
    v.onCheckBoxClick = [&](int) { ++clicks; };
    v.SetBoxEnabled(kKB2, true);
    v.SetTicked(kKB2, true); // code ticks run the same handler
    v.SetEditText(kKB2, RowEdit::CurrentSV, "01.02");
    v.SetStatusText(1, "Done.");
    EXPECT_TRUE(Find<QCheckBox>("CheckBoxKB2")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>("CheckBoxKB2")->isChecked());
    // One click is counted: the tick made in code ran the handler, while enabling and text changes
    // did not.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Find<QLineEdit>("EditSV_KB2")->text().toStdString(), "01.02");
    EXPECT_EQ(Find<QLabel>("StatusBar1Panel1")->text().toStdString(), "Done.");

    // A user's click goes through the state and the handler.
    Find<QCheckBox>("CheckBoxKB2")->click();
    EXPECT_FALSE(v.Row(kKB2).ticked);
    EXPECT_EQ(clicks, 2);
}

TEST_F(MainWindowTest, WorkerLogLinesReachMemo1ThroughTheEventLoop)
{
    program->AddLog("from main");
    // A line logged on another thread is not shown until the event loop runs, so Memo1 first holds
    // only the main thread's line.
    std::thread w([&] { program->AddLog("from worker"); });
    w.join();
    auto* memo = Find<QPlainTextEdit>("Memo1");
    EXPECT_EQ(memo->toPlainText().toStdString(), "[12:00:00] from main");
    // processEvents delivers the worker's queued line.
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->toPlainText().toStdString(), "[12:00:00] from main\n[12:00:00] from worker");
}

TEST_F(MainWindowTest, LogViewerShowsTheFileWithItsCaption)
{
    dir.Write("v.log", "[a] one\r\n[b] two\r\n");
    program->paths.LogFilePath = dir.File("v.log");
    // Prepare loads the log file and sets the caption; CRLF line ends show as plain line breaks.
    windows.FormLog->Prepare();
    EXPECT_EQ(windows.FormLog->windowTitle().toStdString(),
              std::string(AppTitle) + "         Log File Viewer");
    EXPECT_EQ(windows.FormLog->Memo()->toPlainText().toStdString(), "[a] one\n[b] two");
}

} // namespace
} // namespace nv

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
