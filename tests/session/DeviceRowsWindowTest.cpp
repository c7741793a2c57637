// The same row rules seen in the real main window under the offscreen platform.
#include "Application.h"
#include "DeviceRows.h"
#include "RowCases.h"
#include "TestProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace nv {
namespace {

// Each test gets a fresh program with its own temporary folder and the real windows built on it.
class RowRulesInWindow : public ::testing::TestWithParam<test::RowCase> {
protected:
    void SetUp() override
    {
        // Members are built in declaration order, so dir, clock and prompts already exist when the
        // program is made here.
        program = std::make_unique<Program>(clock, prompts, dir.Path());
        // A fixed time text keeps log lines the same from run to run.
        program->log.timeText = [] { return std::string("12:00:00"); };
        InstallDeviceRowHandler(*program);
        // The program is attached to the running QApplication before the windows are created.
        AttachToEventLoop(*program, qApp);
        windows = CreateWindows(*program, services, prompts);
    }
    // TearDown runs before the members are destroyed, so the windows go while the program they
    // show still exists.
    void TearDown() override { DestroyWindows(windows); }

    template <typename T>
    T* Find(const std::string& name)
    {
        // findChild searches all descendants of Form1 by object name.
        auto* w = windows.Form1->findChild<T*>(QString::fromStdString(name));
        // The check is non-fatal, so a missing widget returns null. Callers that go on to use it
        // ASSERT first.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    test::TempDir dir;
    ScaledClock clock{1000.0};
    QtPrompts prompts;
    ShellServices services;
    std::unique_ptr<Program> program;
    Windows windows;
};

TEST_P(RowRulesInWindow, ShownByTheWindow)
{
    const auto& c = GetParam();
    test::ApplyStart(*program, c);
    // The user's click goes to the real check box.
    auto click = [&](int i) { Find<QCheckBox>("CheckBox" + std::string(DeviceRowSuffix(i)))->click(); };
    const auto result = c.act(*program, click);
    // Pending events are processed, so the effects of queued signals reach the widgets before they
    // are read.
    QCoreApplication::processEvents();

    EXPECT_EQ(result, c.result);
    for (const auto& e : test::ExpectedRows(c)) {
        const std::string sfx = DeviceRowSuffix(e.index);
        auto* box = Find<QCheckBox>("CheckBox" + sfx);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isEnabled(), e.boxEnabled) << sfx;
        EXPECT_EQ(box->isChecked(), e.ticked) << sfx;
        // The name edit, the current-version edit and the target-version edit of a row share its
        // suffix, and all three must follow editsEnabled.
        for (const std::string& edit : {"Edit" + sfx, "EditSV_" + sfx, "EditTargetSV_" + sfx}) {
            auto* w = Find<QLineEdit>(edit);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->isEnabled(), e.editsEnabled) << edit;
        }
    }
}

// The same letters-and-digits naming as in the window-free test, so a case has the same name in
// both suites.
INSTANTIATE_TEST_SUITE_P(Table, RowRulesInWindow, ::testing::ValuesIn(test::RowRuleCases()),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     n += ch;
                             return n;
                         });

} // namespace
} // namespace nv

int main(int argc, char** argv)
{
    // The platform must be set before the QApplication is built, so Qt loads the offscreen plugin
    // and the test needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before any widget, and SetUp reaches it through qApp.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
