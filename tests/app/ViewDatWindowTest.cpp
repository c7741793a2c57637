// The viewer's two windows under the offscreen platform: layout, the memo's
// bytes through the widget, the buttons, and KQViewDat::Execute.
#include "DatCodec.h"
#include "Files.h"
#include "QtPrompts.h"
#include "TestProgram.h"
#include "ViewDat.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nv {
namespace {

// Reads the whole file in binary mode, so CR LF pairs and bytes above 0x7F come back as written
// and can be compared with kDescription byte for byte.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string AllBytes()
{
    // Every byte value but CR and LF, which end lines.
    std::string s;
    // Starting at 1 also leaves out the zero byte. With CR (13) and LF (10) skipped, the string
    // holds 253 bytes from 0x01 through 0xFF.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            s += char(b);
    return s;
}

// A CRLF-terminated description. Its Version=7 is what the DAT loader later logs, and its values
// hold every byte that can sit inside a line, including 0xA0 and 0xFF, so any byte the widget
// altered shows up in the comparisons.
const std::string kDescription = "[Update version]\r\nVersion=7\r\n\r\n[CP001]\r\nAll=" + AllBytes() + "\r\nSV=S2\xA0\xFF\r\n";

template <typename T>
T* Find(QWidget* in, const char* name)
{
    // When no child has the name, the expectation fails with the name in its message and the null
    // pointer is still returned to the caller.
    auto* w = in->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class ViewDatWindowTest : public ::testing::Test {
protected:
    // Loads kDescription into the form with "Load INI file"; the memo.
    QPlainTextEdit* LoadDescription(TFormViewDat& form)
    {
        // The open prompt is queued before the click so that the button's file dialog answers with
        // this path. The memo is looked up after the click, so the caller gets it already filled.
        const std::string in = t.dir.File("in.ini");
        std::ofstream(in, std::ios::binary) << kDescription;
        t.prompts.ExpectOpen(in);
        QTest::mouseClick(Find<QPushButton>(&form, "ButtonLoadIni"), Qt::LeftButton);
        return Find<QPlainTextEdit>(&form, "MemoView");
    }

    test::TestProgram t;
    // Bound to the program inside t, so it must stay declared after t, because members are
    // initialized in declaration order.
    Program& p = t.program;
};

TEST_F(ViewDatWindowTest, KQViewDatLayout)
{
    QWidget owner;
    KQViewDat viewer(p, &owner);
    ViewDatWindow* w = viewer.Window();
    EXPECT_EQ(w->parent(), &owner);
    EXPECT_EQ(w->windowTitle().toStdString(), AppTitle);
    // A fixed 562 by 570 window. Equal minimum and maximum sizes keep it from being resized.
    EXPECT_EQ(w->size(), QSize(562, 570));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()); // not resizable

    auto* label = Find<QLabel>(w, "LabelFile");
    EXPECT_EQ(label->text(), "File");
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->pos(), QPoint(12, 22));
    const int lw = label->width();
    auto* edit = Find<QLineEdit>(w, "EditFileName");
    EXPECT_TRUE(edit->isReadOnly());
    // The edit starts 10 pixels right of the label and is 400 - 12 - lw wide. Its right edge is
    // therefore at 12 + lw + 10 + 400 - 12 - lw = 410 whatever the label's width, two pixels short
    // of the memo's edge at 412.
    EXPECT_EQ(edit->pos(), QPoint(12 + lw + 10, 20));
    EXPECT_EQ(edit->width(), 400 - 12 - lw);
    auto* memo = Find<QPlainTextEdit>(w, "MemoView");
    EXPECT_EQ(memo->geometry(), QRect(12, 50, 400, 474));
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Maps each button name to its caption and its top y. All four sit at x 422, ten pixels right
    // of the memo's right edge at 12 + 400.
    const std::pair<const char*, std::pair<const char*, int>> buttons[] = {
        {"ButtonLoadIni", {"Load INI file", 162}},
        {"ButtonSaveIni", {"Save as INI file", 190}},
        {"ButtonLoadDat", {"Load Dat file", 330}},
        {"ButtonSaveDat", {"Save as Dat file", 358}},
    };
    for (const auto& [name, textTop] : buttons) {
        auto* b = Find<QPushButton>(w, name);
        EXPECT_EQ(b->text().toStdString(), textTop.first);
        EXPECT_EQ(b->pos(), QPoint(422, textTop.second)) << name;
        EXPECT_EQ(b->width(), 120);
    }
}

TEST_F(ViewDatWindowTest, TFormViewDatLayoutAndItsLoader)
{
    // Unlike KQViewDat's window, the form is built with no owner, and only its sizes, policies and
    // visibility are checked.
    TFormViewDat form(p);
    EXPECT_EQ(form.objectName(), "FormViewDat");
    EXPECT_EQ(form.windowTitle(), "View File");
    auto* memo = Find<QPlainTextEdit>(&form, "MemoView");
    EXPECT_EQ(memo->size(), QSize(401, 401));
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(Find<QLabel>(&form, "LabelFile")->font().bold());
    EXPECT_TRUE(Find<QLineEdit>(&form, "EditFileName")->isReadOnly());
    for (const char* b : {"ButtonLoadIni", "ButtonSaveIni", "ButtonLoadDat", "ButtonSaveDat"})
        EXPECT_TRUE(Find<QPushButton>(&form, b)->isVisibleTo(&form)) << b;

    // It reads DAT files through Load File's loader, which logs the version.
    const std::string dat = t.dir.File("u.dat");
    // A well-formed DAT file goes through the same loader as Load File, which logs Version=7 from
    // the decoded text.
    std::ofstream(dat, std::ios::binary) << EncodeDatText(kDescription);
    t.prompts.ExpectOpen(dat);
    QTest::mouseClick(Find<QPushButton>(&form, "ButtonLoadDat"), Qt::LeftButton);
    EXPECT_EQ(ViewDatWindow::MemoBytes(memo), kDescription);
    EXPECT_EQ(form.FileNameBox()->text(), "u.dat");
    EXPECT_EQ(p.view.LogLines().back(), "[12:00:00] Update file version: 7");

    // A checksum that does not match is said by the file's name.
    std::ofstream(dat, std::ios::binary) << Base64Encode(kDescription + "0000\r\n");
    // The Base64 body decodes, but the appended checksum line does not fit the text. The message
    // names the file by its short name, and the memo keeps what the last good load put there.
    t.prompts.ExpectOpen(dat).ExpectMessage("u.dat - Data file is corrupted.");
    QTest::mouseClick(Find<QPushButton>(&form, "ButtonLoadDat"), Qt::LeftButton);
    EXPECT_EQ(ViewDatWindow::MemoBytes(memo), kDescription);
    // Not Base64.
    std::ofstream(dat, std::ios::binary) << "[A]\r\n";
    t.prompts.ExpectOpen(dat).ExpectMessage("u.dat - Data file is corrupted.");
    QTest::mouseClick(Find<QPushButton>(&form, "ButtonLoadDat"), Qt::LeftButton);
    // After a file that is not Base64 at all, DataFileKind reads -1, while a good DAT load leaves
    // it at 1.
    EXPECT_EQ(p.description.DataFileKind, -1);
    // Every queued prompt must have been consumed by the clicks.
    EXPECT_TRUE(t.prompts.AllUsed());
}

TEST_F(ViewDatWindowTest, EveryByteGoesThroughTheWidgetUnchanged)
{
    TFormViewDat form(p);
    auto* memo = LoadDescription(form);
    // One character per byte: 0xE9 is shown as "é", 0xA0 as a no-break space.
    EXPECT_NE(memo->toPlainText().indexOf(QChar(0xE9)), -1);
    EXPECT_EQ(ViewDatWindow::MemoBytes(memo), kDescription);

    // An edit by the user goes to the logic; the rest keeps its bytes.
    QTextCursor c(memo->document());
    c.movePosition(QTextCursor::End);
    // kDescription ends in CRLF, so typing at the end starts a new line, and the logic's memo
    // becomes the old bytes plus "X=1".
    memo->setTextCursor(c);
    QTest::keyClicks(memo, "X=1");
    EXPECT_EQ(form.Logic().Memo(), kDescription + "X=1");

    const std::string out = t.dir.File("out.ini");
    t.prompts.ExpectSave(out);
    QTest::mouseClick(Find<QPushButton>(&form, "ButtonSaveIni"), Qt::LeftButton);
    EXPECT_EQ(ReadBytes(out), kDescription + "X=1");

    const std::string outDat = t.dir.File("out.dat");
    t.prompts.ExpectSave(outDat);
    QTest::mouseClick(Find<QPushButton>(&form, "ButtonSaveDat"), Qt::LeftButton);
    // The DAT file holds exactly what EncodeDatText gives for the edited text.
    EXPECT_EQ(ReadBytes(outDat), EncodeDatText(kDescription + "X=1"));
    // The memo shows the description as read back (with a final line break).
    EXPECT_EQ(ViewDatWindow::MemoBytes(memo), kDescription + "X=1\r\n");
    EXPECT_TRUE(t.prompts.AllUsed());
}

TEST_F(ViewDatWindowTest, CharactersNoByteHoldsAreRefusedAndNothingIsSaved)
{
    TFormViewDat form(p);
    auto* memo = LoadDescription(form);
    QTextCursor c(memo->document());
    c.movePosition(QTextCursor::End);
    // Typed or pasted: the euro sign, a CJK character and one outside the basic plane; "é"
    // (U+00E9) is byte 0xE9 and fits.
    c.insertText(QString::fromUtf8("X=\u20AC\u4E2D\U0001F600\u20AC\u00E9"));
    const std::string old = "kept";
    // A prior file with known contents shows afterwards that neither refused save touched the
    // disk.
    std::ofstream(t.dir.File("out.ini"), std::ios::binary) << old;
    for (const char* button : {"ButtonSaveIni", "ButtonSaveDat"}) {
        SCOPED_TRACE(button);
        // The message lists each character that has no byte once, in the order the characters
        // appear. The second euro sign is not repeated, and "é" is not listed.
        t.prompts.ExpectMessage(std::string(kViewNotInEightBits) + "\u20AC\u4E2D\U0001F600");
        QTest::mouseClick(Find<QPushButton>(&form, button), Qt::LeftButton);
        EXPECT_TRUE(t.prompts.AllUsed()) << "no save dialog";
    }
    EXPECT_EQ(ReadBytes(t.dir.File("out.ini")), old);
    // What the user typed stays in the memo to be mended.
    EXPECT_TRUE(memo->toPlainText().endsWith(QString::fromUtf8("X=\u20AC\u4E2D\U0001F600\u20AC\u00E9")));

    // Mended, it is saved, "é" as its one byte.
    c.movePosition(QTextCursor::End);
    // Selects from the end back to the start of the last block, so the typed line is replaced
    // rather than added to.
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    c.insertText(QString::fromUtf8("X=\u00E9"));
    // out.ini exists from before, so the save asks whether to overwrite it. Answering Yes lets the
    // write go through.
    t.prompts.ExpectSave(t.dir.File("out.ini")).ExpectMessage("already exists", MsgAnswer::Yes);
    QTest::mouseClick(Find<QPushButton>(&form, "ButtonSaveIni"), Qt::LeftButton);
    // "é" is written as the single byte 0xE9, with no line break after it.
    EXPECT_EQ(ReadBytes(t.dir.File("out.ini")), kDescription + "X=\xE9");
    EXPECT_TRUE(t.prompts.AllUsed());
}

TEST_F(ViewDatWindowTest, FileNameBoxShowsNamesInTheSystemsEncoding)
{
    QWidget owner;
    KQViewDat viewer(p, &owner);
    // UTF-8, as file names are on this system.
    const std::string dat = t.dir.File("Mise \u00E0 jour \u00E9t\u00E9.dat");
    // The path's UTF-8 bytes are the file's name on disk. The box must show them decoded as the
    // same characters, not as one character per byte.
    std::ofstream(dat, std::ios::binary) << EncodeDatText(kDescription);
    QString shown;
    // Execute runs a modal loop and returns only when the window closes. The nested zero-delay
    // timers put the check one more event-loop pass after the loop starts, by which point the file
    // has been loaded.
    QTimer::singleShot(0, qApp, [&] {
        QTimer::singleShot(0, qApp, [&] {
            shown = viewer.Window()->FileNameBox()->text();
            viewer.Window()->close();
        });
    });
    viewer.Execute(dat);
    EXPECT_EQ(shown.toStdString(), "Mise \u00E0 jour \u00E9t\u00E9.dat");
}

TEST_F(ViewDatWindowTest, ExecuteShowsTheFileModallyUntilClosed)
{
    QWidget owner;
    KQViewDat viewer(p, &owner);
    const std::string dat = t.dir.File("Panel.dat");
    std::ofstream(dat, std::ios::binary) << EncodeDatText(kDescription);
    bool seen = false;
    // The file is loaded right after the window is up.
    QTimer::singleShot(0, qApp, [&] {
        QTimer::singleShot(0, qApp, [&] {
            ViewDatWindow* w = viewer.Window();
            // Execute must have shown the window as modal, not merely loaded the file.
            seen = w->isVisible() && w->isModal();
            EXPECT_EQ(w->FileNameBox()->text(), "Panel.dat");
            EXPECT_EQ(ViewDatWindow::MemoBytes(w->Memo()), kDescription);
            w->close();
        });
    });
    viewer.Execute(dat);
    EXPECT_TRUE(seen);
    // A good DAT load leaves DataFileKind at 1.
    EXPECT_EQ(p.description.DataFileKind, 1);

    // A file whose decoded text has no checksum line: "corrupted!" on show.
    std::ofstream(dat, std::ios::binary) << Base64Encode("[A]\r\n");
    // This message carries the full path given to Execute, not the short name that the form's Load
    // Dat file button uses.
    t.prompts.ExpectMessage("File: " + dat + " is corrupted!");
    // The timers here only close the window, so Execute returns once the message has been
    // answered.
    QTimer::singleShot(0, qApp, [&] { QTimer::singleShot(0, qApp, [&] { viewer.Window()->close(); }); });
    viewer.Execute(dat);
    EXPECT_TRUE(t.prompts.AllUsed());
}

TEST(ViewDatPrompts, ABoxOfTheViewerComesOverTheViewer)
{
    test::TempDir dir;
    ScaledClock clock{1000.0};
    // Real Qt prompts are used so that a real QMessageBox appears and its parent can be checked.
    QtPrompts prompts;
    Program p(clock, prompts, dir.Path());
    QWidget main;
    prompts.SetParent(&main);
    KQViewDat viewer(p, &main);
    QWidget* boxParent = nullptr;
    std::string boxText;
    // The box appears inside Execute's modal loop at a time not known here. The callback therefore
    // polls every 10 ms until the active modal widget is a message box, then records the box and
    // accepts it. It re-arms itself through the std::function captured by reference.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, qApp, answer);
            return;
        }
        boxParent = box->parentWidget();
        boxText = box->text().toStdString();
        box->accept();
        // Closing the viewer after the box has been accepted ends Execute, so the checks below can
        // run.
        QTimer::singleShot(0, qApp, [&] { viewer.Window()->close(); });
    };
    QTimer::singleShot(0, qApp, answer);
    // gone.dat is never written, so loading it raises the corrupted-file box.
    viewer.Execute(dir.File("gone.dat"));
    EXPECT_EQ(boxText, "File: " + dir.File("gone.dat") + " is corrupted!");
    // The box's parent must be the viewer window, not the main widget passed to SetParent.
    EXPECT_EQ(boxParent, viewer.Window());
}

} // namespace
} // namespace nv

int main(int argc, char** argv)
{
    // The platform is read when QApplication is constructed, so it must be set first. Offscreen
    // lets the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
