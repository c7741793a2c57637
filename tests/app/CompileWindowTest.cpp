// The compile window as a real window under the offscreen platform, found
// by object names and driven by clicks; the dialogs and message boxes of the
// logic are answered from a script.
#include "CompileWindow.h"
#include "DatCodec.h"
#include "Files.h"
#include "Process.h"
#include "TestProgram.h"
#include "ViewDat.h"
#include "XlsSheetReader.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace nv {
namespace {

// Drives the compile window as a real widget under the offscreen platform. The fixture writes two
// sheet files into the test program's folder, builds the compile logic over an XLS helper process,
// and builds the form over that logic. Each test shows the form and acts on widgets found by
// object name. File and save dialogs are answered from t.prompts, which must be scripted before
// the click that raises them. Row widgets are found by joining a column prefix such as EditDevice_
// to a row index.
const std::string kCp = "Control Panel;CP001;;FUJITSU;FC0000;FFFFFF;;;;CP010203ENG001122;cp.mhx;";
// Both lines are semicolon-separated fields. The tests read the first field as Device, the tenth
// as Target Firmware and the eleventh as File; fields such as the second, fourth, fifth and sixth
// must never appear on the window.
const std::string kKb = "Keypad;KB003;;PIC16;0000;1E03;;;;KB010203ENG001122;kb.hex;";

class CompileWindowTest : public ::testing::Test {
protected:
    // The member order matters. p binds to t.program, and compiler takes p and reader, so t, p,
    // runner and reader are declared before compiler. a.csv holds both lines and b.csv only the
    // keypad line, so a test can tell which sheet is loaded.
    CompileWindowTest() : p(t.program), compiler(p, reader)
    {
        t.dir.Write("a.csv", kCp + "\r\n" + kKb + "\r\n");
        t.dir.Write("b.csv", kKb + "\r\n");
        form = std::make_unique<KQCompileForm>(compiler);
    }
    template <typename T>
    T* Find(const QString& name)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT needs a function returning void; the
        // failure message carries the name that was searched for.
        auto* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // RowText("EditFile_", 1) reads the widget named EditFile_1.
    QString RowText(const char* column, int row) { return Find<QLineEdit>(column + QString::number(row))->text(); }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }

    test::TestProgram t;
    Program& p;
    PosixProcessRunner runner;
    XlsSheetReader reader{runner, NV_XLS_HELPER};
    KQCompile compiler;
    std::unique_ptr<KQCompileForm> form;
};

TEST_F(CompileWindowTest, ShowingListsTheSheetsAndFillsTheRows)
{
    form->show();
    EXPECT_EQ(form->size(), QSize(552, 665));
    EXPECT_EQ(form->windowTitle().toStdString(), AppTitle);
    auto* select = Find<QComboBox>("ComboBoxSelect");
    // The two sheets give two entries; a.csv is the current one and is the sheet loaded into the
    // rows.
    ASSERT_EQ(select->count(), 2);
    EXPECT_EQ(select->currentText(), "a.csv");
    EXPECT_EQ(RowText("EditDevice_", 0), "Control Panel");
    EXPECT_EQ(RowText("EditTargetFirmware_", 0), "CP010203ENG001122");
    EXPECT_EQ(RowText("EditFile_", 1), "kb.hex");
    // Row 1 holds the keypad line, so its load button is on; row 2 has no line, so its button
    // stays off.
    EXPECT_TRUE(Find<QPushButton>("ButtonLoadFile_1")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("ButtonLoadFile_2")->isEnabled());
    EXPECT_EQ(Find<QStatusBar>("StatusBarCompile")->currentMessage(), "a.csv");
    // The rows show Device, Target Firmware and File only; the sheet's
    // section, processor and addresses are never on the window.
    for (auto* e : form->findChildren<QLineEdit*>()) {
        // The combo box's own editable line takes typing, so it is left out of the read-only
        // check.
        if (e == select->lineEdit())
            continue;
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
        for (const char* hidden : {"CP001", "FUJITSU", "FC0000", "KB003", "1E03"})
            EXPECT_NE(e->text().toStdString(), hidden) << e->objectName().toStdString();
        // Maps each edit's right edge into form coordinates to check that no row runs past the
        // window's width.
        EXPECT_LE(e->mapTo(form.get(), QPoint(e->width(), 0)).x(), form->width());
    }
}

TEST_F(CompileWindowTest, ChoosingAnotherSheetLoadsIt)
{
    form->show();
    auto* select = Find<QComboBox>("ComboBoxSelect");
    // Emitting activated(1) acts as a user pick of b.csv, whose only line then lands in row 0.
    emit select->activated(1);
    EXPECT_EQ(RowText("EditDevice_", 0), "Keypad");
    EXPECT_FALSE(Find<QPushButton>("ButtonLoadFile_1")->isEnabled());
    // A typed name is taken when it is committed with Return.
    select->lineEdit()->clear();
    QTest::keyClicks(select->lineEdit(), "a.csv");
    QTest::keyClick(select->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(RowText("EditDevice_", 1), "Keypad");
    EXPECT_EQ(RowText("EditDevice_", 0), "Control Panel");
}

TEST_F(CompileWindowTest, ButtonsRunTheirCommands)
{
    std::vector<std::string> viewed;
    // The viewer hook records the chosen path instead of opening a window.
    compiler.viewDatFile = [&](const std::string& path) { viewed.push_back(path); };
    form->show();
    t.dir.Write("cp.srp", "d");
    t.dir.Write("x.dat", "d");
    // Answers are used in click order: the row 1 load, the defaults file, the viewer file, then
    // the save target of the compile. The load answer need not exist; only its file name reaches
    // the row.
    t.prompts.ExpectOpen("/firmware/new.hex")
        .ExpectOpen(t.dir.File("cp.srp"))
        .ExpectOpen(t.dir.File("x.dat"))
        .ExpectSave(t.dir.File("out.dat"));
    Click("ButtonLoadFile_1");
    EXPECT_EQ(RowText("EditFile_", 1), "new.hex");
    Click("ButtonCpDefaults");
    EXPECT_EQ(p.paths.CpDefaultsFile(), "cp.srp");
    Click("ButtonDatFileViewer");
    EXPECT_EQ(viewed, std::vector<std::string>{t.dir.File("x.dat")});
    // Connect is enabled first so the test can see the compile turn it off.
    p.view.SetControlEnabled("BitBtnConnect", true);
    Click("ButtonCompile");
    EXPECT_EQ(Find<QStatusBar>("StatusBarCompile")->currentMessage(), "out.dat compiled.");
    EXPECT_FALSE(p.view.Control("BitBtnConnect").enabled);
    std::string memo;
    int kind = 0;
    // Decodes the written dat file to check that the row's new file name went into its contents.
    ASSERT_TRUE(DecodeDat(t.dir.File("out.dat"), memo, kind));
    EXPECT_NE(memo.find("FILE=new.hex"), std::string::npos);
}

TEST_F(CompileWindowTest, DatFileViewerOpensTheViewerOnTheChosenFile)
{
    KQViewDat viewer(p, form.get());
    // The viewer opens inside the click. The timer reads its memo every 10 ms and closes the
    // window once text appears, or after just over 200 ticks, so the click can return.
    compiler.viewDatFile = [&](const std::string& path) { viewer.Execute(path); };
    form->show();
    t.dir.Write("x.dat", EncodeDatText("[Update version]\r\nVersion=7\r\n"));
    t.prompts.ExpectOpen(t.dir.File("x.dat"));
    // The viewer loads its file once it is up; look until it shows it.
    QString shown;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, qApp, [&] {
        shown = viewer.Window()->Memo()->toPlainText();
        if (!shown.isEmpty() || ++tries > 200)
            viewer.Window()->close();
    });
    poll.start(10);
    Click("ButtonDatFileViewer");
    EXPECT_TRUE(shown.contains("Version=7")) << shown.toStdString();
    EXPECT_EQ(compiler.ViewedDatFile, t.dir.File("x.dat"));
}

TEST_F(CompileWindowTest, ShowingAgainForgetsTheDefaultsFileAndEmptyFolderClearsTheRows)
{
    form->show();
    // This is set while the form is shown; the next showing must clear it.
    p.paths.SetCpDefaultsFile("cp.srp");
    form->hide();
    // With both sheets gone, the next showing finds nothing to list.
    DeleteFileIfExists(t.dir.File("a.csv"));
    DeleteFileIfExists(t.dir.File("b.csv"));
    form->show();
    EXPECT_EQ(p.paths.CpDefaultsFile(), "");
    EXPECT_EQ(Find<QComboBox>("ComboBoxSelect")->count(), 0);
    for (int i = 0; i < CompileRowCount; ++i) {
        EXPECT_EQ(RowText("EditDevice_", i), "");
        EXPECT_FALSE(Find<QPushButton>("ButtonLoadFile_" + QString::number(i))->isEnabled());
    }
}

} // namespace
} // namespace nv

int main(int argc, char** argv)
{
    // The offscreen platform must be set before QApplication is built, so windows can be shown
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
