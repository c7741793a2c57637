// The small dialogs as real windows under the offscreen platform, driven by
// key clicks and button clicks and found by their object names.
#include "Application.h"
#include "ShellFakes.h"
#include "CommPort.h"
#include "DatCodec.h"
#include "Files.h"
#include "Ini.h"
#include "SmallDialogs.h"
#include "UsbAdapter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace nv {
namespace {

// Shows each small dialog as a real window and drives it by key clicks and button clicks, finding
// widgets by object name. SetUp does the following in order: builds a Program on a temp folder
// with a fixed log time, ties it to the Qt event loop, and wraps it in a ShellContext with the
// minimum password cost. It then writes an install INI holding the entry password AB12C, loads the
// boot INI, sets the main window geometry, and only then creates every window; TearDown destroys
// them. Desktop opens are recorded in opened rather than carried out. A message box raised by an
// action is answered by AnswerNextBox, which must be called before that action; it records each
// box's text and position. Geometry is top, left, height, width: here top 100, left 50, 538 high,
// 1010 wide.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::make_unique<Program>(clock, prompts, dir.Path());
        // A fixed time text makes log lines predictable.
        program->log.timeText = [] { return std::string("12:00:00"); };
        AttachToEventLoop(*program, qApp);
        shell = std::make_unique<ShellContext>(*program, port, runner);
        shell->Cost = PasswordCost::Minimum();
        services.openWithDesktop = [this](const std::string& t) { opened.push_back(t); };
        dir.Write(kInstallIniName, "[Install]\r\nEntryPassword=AB12C\r\n");
        LoadBootIni(*shell);
        program->settings.MainFormGeometry = Geometry{100, 50, 538, 1010};
        // Windows are created after the password and geometry are in place.
        windows = CreateWindows(*shell, services, prompts);
    }
    void TearDown() override { DestroyWindows(windows); }

    template <typename T>
    T* Find(QWidget* in, const char* name)
    {
        auto* w = in->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Answers the next message box (once it is up) and notes its text and place.
    void AnswerNextBox()
    {
        // singleShot(0) runs when the event loop next turns, which happens inside the box's own
        // modal loop. If no box is active yet, the lambda posts itself again and looks on the next
        // turn.
        QTimer::singleShot(0, qApp, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                AnswerNextBox(); // not up yet
                return;
            }
            boxes.push_back(box->text().toStdString());
            boxPlaces.push_back(box->pos());
            // Accepting closes the box, so the call that raised it returns.
            box->accept();
        });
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
    std::vector<std::string> opened;
    std::vector<std::string> boxes;
    std::vector<QPoint> boxPlaces;
};

TEST_F(DialogsTest, EntryPassword)
{
    auto* d = windows.FormPassword;
    d->show();
    EXPECT_EQ(d->windowTitle().toStdString(), "Entry Password");
    auto* edit = Find<QLineEdit>(d, "EditPassword");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->maxLength(), 5);
    EXPECT_EQ(Find<QPushButton>(d, "BitBtnEnter")->toolTip().toStdString(), "Enter Password");
    EXPECT_EQ(Find<QPushButton>(d, "BitBtn1")->text().toStdString(), "Cancel");
    EXPECT_TRUE(Find<QLabel>(d, "LabErrMSG")->text().isEmpty());

    QTest::keyClicks(edit, "ab12d7");
    // Typing ab12d7 leaves AB12D.
    EXPECT_EQ(edit->text().toStdString(), "AB12D"); // upper-cased, five at most
    AnswerNextBox();
    QTest::mouseClick(Find<QPushButton>(d, "BitBtnEnter"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Incorrect password! Try to enter your password again.");
    // The box's top-left is the main window's middle less (110, 40): x = 50 + 1010/2 - 110 = 445,
    // y = 100 + 538/2 - 40 = 329.
    EXPECT_EQ(boxPlaces[0], QPoint(50 + 505 - 110, 100 + 269 - 40));
    EXPECT_FALSE(program->settings.LoggedIn);
    EXPECT_TRUE(d->isVisible());
    // After a wrong password the dialog stays open and its text is selected for retyping.
    EXPECT_EQ(edit->selectedText().toStdString(), "AB12D");

    edit->clear();
    QTest::keyClicks(edit, "ab12c");
    // ab12c is upper-cased by the edit to the installed AB12C, which logs in and accepts the
    // dialog.
    QTest::mouseClick(Find<QPushButton>(d, "BitBtnEnter"), Qt::LeftButton);
    EXPECT_TRUE(program->settings.LoggedIn);
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(DialogsTest, ChangeEntryPassword)
{
    auto* d = windows.FormChangePassword;
    d->show();
    EXPECT_EQ(d->windowTitle().toStdString(), "Change Entry Password");
    auto* current = Find<QLineEdit>(d, "EditPassword");
    auto* fresh = Find<QLineEdit>(d, "EditNew");
    auto* confirm = Find<QLineEdit>(d, "EditConfirm");
    auto* ok = Find<QPushButton>(d, "BitBtnEnter");
    auto* status = Find<QStatusBar>(d, "StatusBar1");
    EXPECT_EQ(Find<QLabel>(d, "Label3")->text().toStdString(), "Confirm  Password:");
    EXPECT_FALSE(fresh->isEnabled());
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(ok->isEnabled());

    QTest::keyClicks(current, "ab12");
    EXPECT_TRUE(current->isEnabled());
    QTest::keyClicks(current, "c"); // the fifth correct character moves on at once
    EXPECT_FALSE(current->isEnabled());
    EXPECT_TRUE(fresh->isEnabled());
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(status->currentMessage().toStdString(), "Enter a new Password !");

    AnswerNextBox();
    // The fifth character '-' raises one box and is removed. That leaves NEW1, and OK stays off.
    QTest::keyClicks(fresh, "new1-");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "'-' is not a valid character.");
    EXPECT_EQ(fresh->text().toStdString(), "NEW1");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(fresh, "2");
    // Both fields now hold five matching characters, so OK turns on.
    QTest::keyClicks(confirm, "new12");
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(ok->isEnabled());
    // The hash held by the shell now verifies NEW12.
    EXPECT_TRUE(VerifyPassword(shell->EntryPasswordHash, "NEW12"));

    // The next showing starts again at step 1.
    d->show();
    EXPECT_TRUE(current->isEnabled());
    EXPECT_TRUE(current->text().isEmpty());
    EXPECT_FALSE(fresh->isEnabled());
    d->hide();
}

TEST_F(DialogsTest, ChangePasswordKeysOnShortTexts)
{
    auto* d = windows.FormChangePassword;
    d->show();
    // The dialog is made active so that focus follows the typing; after five correct characters,
    // focus is in EditNew.
    QApplication::setActiveWindow(d);
    auto* fresh = Find<QLineEdit>(d, "EditNew");
    QTest::keyClicks(Find<QLineEdit>(d, "EditPassword"), "AB12C");
    ASSERT_TRUE(fresh->hasFocus());
    QTest::keyClicks(fresh, "NE");
    AnswerNextBox();
    QTest::keyClick(fresh, Qt::Key_Return); // Enter with fewer than five characters
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Enter a five character password.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(fresh->selectedText().toStdString(), "NE");

    QApplication::setActiveWindow(d); // back from the box
    AnswerNextBox();
    // The qWait calls let the event loop run the posted answer. Checking again after the second
    // wait shows that focus moving to the box and back raises nothing new.
    QTest::keyClick(fresh, Qt::Key_Tab); // into the confirmation with a short new password
    QTest::qWait(50);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Enter a five character password.");
    QTest::qWait(50);
    EXPECT_EQ(boxes.size(), 2u); // once, not again when the box goes
    // Focus goes back to the short new password.
    EXPECT_EQ(d->focusWidget(), fresh);
    d->hide();
}

TEST_F(DialogsTest, SetComPort)
{
    // Ports 2 and 5 are listed. CommPort 5 makes the second entry current, and Speed 0 shows as
    // high speed.
    port.names = {{2, "COM2"}, {5, "VZ USB Adapter (COM5)"}};
    program->settings.CommPort = 5;
    program->settings.Speed = 0;
    auto* d = windows.FormSetPort;
    d->show();
    EXPECT_EQ(d->windowTitle().toStdString(), "Set COM Port");
    auto* combo = Find<QComboBox>(d, "ComboPort");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1).toStdString(), "VZ USB Adapter (COM5)");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(Find<QRadioButton>(d, "RadioHighSpeed")->isChecked());
    combo->setCurrentIndex(0);
    // Choosing COM2 and low speed, then OK, stores port 2 and Speed 1.
    Find<QRadioButton>(d, "RadioLowSpeed")->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(d, "BitBtnOK"), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(program->settings.CommPort, 2);
    EXPECT_EQ(program->settings.Speed, 1);
    EXPECT_FALSE(program->settings.PortDialogCancelled);

    // An empty list: OK takes nothing and ends as cancelled.
    port.names.clear();
    d->show();
    EXPECT_EQ(combo->count(), 0);
    QTest::mouseClick(Find<QPushButton>(d, "BitBtnOK"), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_TRUE(program->settings.PortDialogCancelled);
    // CommPort keeps the 2 from the earlier OK.
    EXPECT_EQ(program->settings.CommPort, 2);
}

TEST_F(DialogsTest, UpdateResult)
{
    struct Case {
        bool done, error;
        const char* label;
    };
    // Only "done without error" reads as complete; every other combination reads as failed.
    const Case cases[] = {{true, false, "Update complete."},
                          {true, true, "Update failed."},
                          {false, false, "Update failed."},
                          {false, true, "Update failed."}};
    auto* d = windows.FormUpdateErr;
    auto* update = Find<QPushButton>(windows.Form1, "BitBtnUpdate");
    for (const auto& c : cases) {
        program->session.UpdateDone = c.done;
        program->session.UpdateError = c.error;
        d->show();
        EXPECT_EQ(Find<QLabel>(d, "LabelUpdate")->text().toStdString(), c.label);
        // The main window's Update button is enabled exactly when the label reads complete.
        EXPECT_EQ(update->isEnabled(), std::string(c.label) == "Update complete.");
        EXPECT_EQ(d->windowTitle().toStdString(), AppTitle);
        d->hide();
    }
    EXPECT_EQ(Find<QPushButton>(d, "BitBtnSaveLog")->text().toStdString(), "Save Log File");
}

TEST_F(DialogsTest, AboutShowsTheBuildsVersionAndOpensLinks)
{
    auto* d = windows.FormAbout;
    d->show();
    EXPECT_EQ(d->windowTitle().toStdString(), "About Norvane Firmware Management");
    EXPECT_EQ(Find<QLabel>(d, "LabelApplication")->text().toStdString(), AppTitle);
    EXPECT_EQ(Find<QLabel>(d, "Ver")->text().toStdString(), *VersionLabelText(NV_PROJECT_VERSION));
    QTest::mouseClick(Find<QLabel>(d, "LabelWeb"), Qt::LeftButton);
    QTest::mouseClick(Find<QLabel>(d, "LabelMail"), Qt::LeftButton);
    // Each label click passes its target to openWithDesktop, which the fixture records.
    EXPECT_EQ(opened, (std::vector<std::string>{"www.norvane.example", "mailto:support@norvane.example"}));
    d->hide();
}

TEST_F(DialogsTest, HelpWithoutAHelpFileSaysWhichFileItLookedFor)
{
    auto* help = windows.Form1->findChild<QAction*>("ItemHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    AnswerNextBox();
    // With no help file, the box names the path that was looked for, and nothing is opened.
    help->trigger();
    EXPECT_EQ(boxes, (std::vector<std::string>{"No help file is installed. The program looked for:\n" +
                                               dir.File("Norvane Firmware Management.chm")}));
    EXPECT_TRUE(opened.empty());
    // Once installed, the file is opened and nothing is said.
    dir.Write("Norvane Firmware Management.chm", "help");
    help->trigger();
    // Once the file exists, the action opens it and no second box appears.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(opened, (std::vector<std::string>{dir.File("Norvane Firmware Management.chm")}));
}

TEST_F(DialogsTest, SplashShowsThePictureDecodedByLibjpeg)
{
    auto* d = windows.FormLogo;
    // The splash window comes from CreateWindows and is checked without being shown.
    EXPECT_TRUE(d->HasPicture());
    EXPECT_EQ(d->size(), QSize(420, 317));
    EXPECT_TRUE(d->Timer()->isActive()); // runs from creation
    EXPECT_EQ(d->Timer()->interval(), 3000);
    EXPECT_EQ(Find<QLabel>(d, "LabelVersion")->text().toStdString(), *VersionLabelText(NV_PROJECT_VERSION));
    // Qt's own JPEG reader as the judge of what libjpeg gave.
    const QImage shown = Find<QLabel>(d, "Image1")->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
    const QImage reference = QImage(":/NorvaneKQLogo.jpg").convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(shown.size(), reference.size());
    int worst = 0;
    // Samples every seventh row and fifth column and keeps the largest difference in any colour
    // channel. Up to 3 is allowed between the two decoders.
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 5) {
            const QColor a = shown.pixelColor(x, y), b = reference.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    EXPECT_LE(worst, 3);
}

TEST_F(DialogsTest, CommunicationErrorIsPlacedByTheFirstActivationsGeometry)
{
    auto* d = windows.FormCommError;
    d->show();
    EXPECT_EQ(d->windowTitle().toStdString(), "Communication error");
    EXPECT_EQ(Find<QLabel>(d, "Label1")->text().toStdString(), "Wrong Connection with Tarvix module.");
    EXPECT_EQ(Find<QLabel>(d, "Label2")->text().toStdString(), "Solve the problem and try to connect again.");
    // The expected place is the dialog's frame size centred over the main window geometry set in
    // SetUp.
    const Point pt =
        CenteredOver(program->settings.MainFormGeometry, d->frameGeometry().width(), d->frameGeometry().height());
    EXPECT_EQ(d->pos(), QPoint(pt.x, pt.y));
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    d->hide();
}

TEST_F(DialogsTest, UsbAdapterCheckReadsTheDataFileOfTheBootIni)
{
    // Each case points the boot INI's Update "Data File" entry at a file and checks what
    // CheckDatCpType returns.
    UseUpdateDataFile(*shell);
    const std::string description = "[Update version]\r\nVersion=7\r\n[CP032]\r\nSV=PL040134ENG000000\r\n";
    // A properly encoded description gives true; text that is not base64, and a file that does not
    // exist, give false.
    dir.Write("new.dat", EncodeDatText(description));
    dir.Write("broken.dat", "!!! not base64 !!!\r\n");
    IniFile boot(program->paths.BootIniPath);
    struct Case {
        const char* file;
        bool expected;
    };
    for (const Case c : {Case{"new.dat", true}, Case{"broken.dat", false}, Case{"missing.dat", false}}) {
        ASSERT_TRUE(boot.WriteString("Update", "Data File", dir.File(c.file)));
        EXPECT_EQ(CheckDatCpType(*shell), c.expected) << c.file;
    }
    ASSERT_TRUE(DeleteFileIfExists(program->paths.BootIniPath)); // no boot INI: false
    EXPECT_FALSE(CheckDatCpType(*shell));
}

// Runs against a real pty registered as port 4 in a PortTable, with no dialog window. The prompts
// script plays the set-port dialog by calling its logic directly.
TEST(CommPortControl, SetComPortLoopWithTheSerialComponentOnAPty)
{
    test::TempDir folder;
    test::Pty pty;
    PortTable table(folder.Path(), "");
    ASSERT_TRUE(table.Register(4, pty.Path()));
    ScaledClock clock{1000.0};
    TCommModem comm(clock, table);
    CommPortControl port(comm, table);
    // Port 9 was never registered, so opening it fails and leaves an error text.
    EXPECT_FALSE(port.Open(9, "9600,n,8,1"));
    EXPECT_FALSE(port.LastError().empty());

    test::TestProgram t;
    test::RecordingRunner runner;
    ShellContext ctx(t.program, port, runner);
    t.program.settings.CommPort = 9; // not there: the dialog is offered
    // Opening the missing port 9 raises the TFormSetPort modal. The script finds the list entry
    // for port 4, checks that its name carries (COM4), and presses OK on it with speed 1.
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Ok, [&] {
        const auto v = SetPortActivate(ctx);
        int index = -1;
        for (size_t i = 0; i < ctx.PortList.size(); ++i)
            if (ctx.PortList[i].number == 4)
                index = int(i);
        ASSERT_GE(index, 0) << "the registered pty is listed";
        EXPECT_EQ(v.names[size_t(index)].find("(COM4)") != std::string::npos, true) << v.names[size_t(index)];
        SetPortOk(ctx, index, 1);
    });
    // After the dialog picks port 4, the open succeeds with the given settings, and the choice is
    // saved in settings.
    ASSERT_TRUE(OpenPortWithSettings(ctx, "9600,n,8,1"));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.CommPort(), 4);
    EXPECT_EQ(comm.Settings, "9600,n,8,1");
    EXPECT_EQ(t.program.settings.CommPort, 4);

    // Cancel closes.
    t.program.settings.CommPort = 9;
    // Cancelling the dialog leaves the port closed, and the open returns false.
    t.prompts.ExpectModal("TFormSetPort", DialogResult::Cancel, [&] { SetPortActivate(ctx); });
    EXPECT_FALSE(OpenPortWithSettings(ctx, "9600,n,8,1"));
    EXPECT_FALSE(comm.PortOpen());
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
