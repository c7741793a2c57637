// The parameter editor and grid, offscreen, with real key and mouse events.
#include "HintWin.h"
#include "ParEdit.h"
#include "ParamDescriptor.h"
#include "ParamGrid.h"
#include "PosMessage.h"
#include "ScriptedPrompts.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace nv::comp;
using nv::test::ScriptedPrompts;

namespace {

// Each test builds editors on a 500×400 form that also holds a second line edit, and moving the
// focus there ends an edit. The 16-byte block starts all zero, and the scripted prompts stand in
// for PackagePrompts for the whole test.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<QWidget>();
        form->setObjectName("Form1");
        form->setGeometry(50, 50, 500, 400);
        other = new QLineEdit(form.get());
        other->setObjectName("Other");
        other->setGeometry(300, 10, 80, 20);
        block.AttachData(std::vector<uint8_t>(16, 0));
        prompts = std::make_unique<ScriptedPrompts>();
        // PackagePrompts and MainForm are globals the editors read. TearDown sets them back to
        // null and also resets ParMarkMode and MinLenMsgIndex, which single tests change.
        PackagePrompts = prompts.get();
        MainForm = form.get();
    }
    void TearDown() override
    {
        PackagePrompts = nullptr;
        MainForm = nullptr;
        ParMarkMode = false;
        MinLenMsgIndex = 4;
        // The form and its child editors are destroyed before the script is checked, and any
        // expected message still unused fails the test.
        form.reset();
        EXPECT_TRUE(prompts->AllUsed()) << "a message that was expected did not show";
    }
    // Points the parameter at the fixture's block and creates an editor owned by the form, named
    // Edit1, Edit2 and so on; index is the item number the editor shows.
    TParEdit* Editor(TParameter& p, int x = 100, int y = 10, int index = 1)
    {
        p.DataInfo = &block;
        auto* e = new TParEdit(form.get());
        e->setObjectName(QString("Edit%1").arg(++editors));
        e->setGeometry(x, y, 80, 20);
        e->Parameter = &p;
        e->ParamIndex = index;
        return e;
    }
    // The window is made active first because focus only goes to widgets of an active window.
    // Loaded, SetText and setFocus then run in that order, and one pass of the event loop delivers
    // the focus events.
    void Show(TParEdit* e)
    {
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        e->Loaded();
        e->SetText();
        e->setFocus();
        QApplication::processEvents();
    }
    // Focus moves to the other line edit and pending events run, so the editor's leave check is
    // done when this returns.
    void Leave() { other->setFocus(); QApplication::processEvents(); }
    // Parameters live as long as the editors that use them (the form goes in TearDown).
    TParameter& NewParam() { return params.emplace_back(); }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (const auto& m : prompts->messages)
            out.push_back(m.text);
        return out;
    }

    std::unique_ptr<QWidget> form;
    QLineEdit* other = nullptr;
    TDataInfo block;
    std::deque<TParameter> params;
    std::unique_ptr<ScriptedPrompts> prompts;
    int editors = 0;
};

// RangeAccepts gets each range as one line ending in CR LF. Each bracket holds one character or a
// span, commas separate the brackets, a trailing comma still accepts, and an empty range refuses
// every key.
TEST(RangeFilter, Entries)
{
    struct C { const char* range; char16_t key; bool ok; };
    const C table[] = {
        {"[0-9],[A-F]", u'7', true}, {"[0-9],[A-F]", u'C', true}, {"[0-9],[A-F]", u'G', false},
        {"[,]", u',', true},         {"[,]", u'.', false},        {"[,],[a-c]", u'b', true},
        {"[x]", u'x', true},         {"[x]", u'y', false},        {"[0-9]", u'/', false},
        {"", u'1', false},           {"[0-9],", u'5', true},      {"[a-z],[0-9]", u'9', true},
    };
    for (const C& c : table)
        EXPECT_EQ(RangeAccepts(QString(c.range) + "\r\n", QChar(c.key)), c.ok) << c.range << " " << char(c.key);
}

struct KeyCase {
    const char* name;
    std::vector<std::string> range;
    TDataType type;
    int maxLength;
    const char* keys;
    const char* text;          // the editor's text afterwards
    std::vector<std::string> messages;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyFilter : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyFilter, TypedKeys)
{
    const KeyCase& c = GetParam();
    TParameter& p = NewParam();
    p.Range = c.range;
    p.DataType = c.type;
    p.MaxLength = c.maxLength;
    p.MaxValue = 99999;
    // The expectations are queued before the editor exists, in the order the table lists them.
    for (const std::string& m : c.messages)
        prompts->ExpectMessage(m);
    TParEdit* e = Editor(p);
    Show(e);
    e->clear();
    QTest::keyClicks(e, c.keys);
    EXPECT_EQ(e->text().toStdString(), c.text);
    // The whole list is compared, so an extra message or a different order fails too.
    EXPECT_EQ(Shown(), c.messages);
}

// In IntegerWithoutRangeLearnsDigits, an integer editor with no range answers its first bad key
// with a plain message and after that quotes the range [0-9] it took on. In
// FullEditorRefusesQuietly, keys past MaxLength are dropped without a message. A MaxLength of 0
// sets no limit.
const KeyCase kKeys[] = {
    {"HexRange", {"[0-9],[A-F]"}, dtString, 6, "7CG1", "7C1",
     {"'G' is not a valid character. The allowed range is [0-9],[A-F]."}},
    {"CommaOnly", {"[,]"}, dtString, 6, ",.,", ",,", {"'.' is not a valid character. The allowed range is [,]."}},
    {"IntegerWithoutRangeLearnsDigits", {}, dtInteger, 4, "x1y2", "12",
     {"'x' is not a valid entry.", "'y' is not a valid character. The allowed range is [0-9]."}},
    {"StringWithoutRangeTakesAll", {}, dtString, 8, "a,B 1", "a,B 1", {}},
    {"FullEditorRefusesQuietly", {"[0-9]"}, dtString, 3, "12345", "123", {}},
    {"NoLimitWhenMaxLengthIsZero", {}, dtString, 0, "abcdefghij", "abcdefghij", {}},
};
INSTANTIATE_TEST_SUITE_P(Table, KeyFilter, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// After the first refused key the parameter's Range holds [0-9]. The tooltip pairs the unset
// MinValue, 0, with MaxValue 99.
TEST_F(EditorTest, IntegerEditorLearnsItsRangeOnce)
{
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.MaxValue = 99;
    prompts->ExpectMessage("'x' is not a valid entry.");
    TParEdit* e = Editor(p);
    Show(e);
    QTest::keyClicks(e, "x");
    EXPECT_EQ(p.Range, (std::vector<std::string>{"[0-9]"}));
    EXPECT_EQ(e->toolTip(), "Value Range: [0 - 99]");
}

struct LeaveCase {
    const char* name;
    TDataType type;
    std::vector<std::string> range;
    int minValue, maxValue, minLength;
    const char* typed;
    const char* message; // empty: accepted
    // Byte 0 of the block after leaving. It starts at 7, so 7 means nothing was written.
    uint8_t stored;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeaveCheck : public EditorTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveCheck, ValuesAndLengths)
{
    const LeaveCase& c = GetParam();
    TParameter& p = NewParam();
    p.DataType = c.type;
    p.Range = c.range;
    p.MinValue = c.minValue;
    p.MaxValue = c.maxValue;
    p.MinLength = c.minLength;
    // Only string editors get a length limit here, and 4 leaves room for every typed case.
    p.MaxLength = c.type == dtString ? 4 : 0;
    block.Data()->at(0) = 7;
    if (*c.message)
        prompts->ExpectMessage(c.message);
    TParEdit* e = Editor(p);
    Show(e);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, c.typed);
    Leave();
    EXPECT_EQ(Shown().size(), *c.message ? 1u : 0u);
    // A refused value keeps the focus in the editor; an accepted one lets the focus reach the
    // other line edit.
    EXPECT_EQ(QApplication::focusWidget(), *c.message ? static_cast<QWidget*>(e) : other) << "refused keeps the focus";
    EXPECT_EQ(block.Data()->at(0), c.stored);
    // The block is flagged modified exactly when the value was accepted and written.
    EXPECT_EQ(block.Modified, !*c.message);
}

// In EmptyIsZero, clearing an integer editor stores 0. In LongEnough, a string editor stores
// characters, so "56" puts the code of '5' into byte 0. In DigitStringRangeChecked, a string
// limited to digits is still held to MinValue and MaxValue on leaving.
const LeaveCase kLeave[] = {
    {"AboveMaximum", dtInteger, {}, 0, 99, 0, "120", "'120' is not a valid value! Enter a value from 0 to 99.", 7},
    {"BelowMinimum", dtInteger, {}, 10, 99, 0, "5", "'5' is not a valid value! Enter a value from 10 to 99.", 7},
    {"InRange", dtInteger, {}, 0, 99, 0, "42", "", 42},
    {"EmptyIsZero", dtInteger, {}, 0, 99, 0, "", "", 0},
    {"TooShort", dtString, {"[0-9]"}, 0, 0, 2, "5", "Only 2 digit Event Codes are acceptable.", 7},
    {"LongEnough", dtString, {"[0-9]"}, 0, 0, 2, "56", "", '5'},
    {"DigitStringRangeChecked", dtString, {"[0-9]"}, 0, 50, 0, "77",
     "'77' is not a valid value! Enter a value from 0 to 50.", 7},
};
INSTANTIATE_TEST_SUITE_P(Table, LeaveCheck, ::testing::ValuesIn(kLeave),
                         [](const auto& info) { return std::string(info.param.name); });

// The range lets '-' through the key filter, so only the value check on leaving refuses it; the
// focus stays in the editor and the block is untouched.
TEST_F(EditorTest, TextThatIsNoNumberKeepsTheFocus)
{
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.MaxValue = 99;
    p.Range = {"[0-9],[-]"};
    prompts->ExpectMessage("'-' is not a valid value! Enter a value from 0 to 99.");
    TParEdit* e = Editor(p);
    Show(e);
    e->clear();
    QTest::keyClicks(e, "-");
    Leave();
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_FALSE(block.Modified);
}

// With ItemCount 3 and ItemOffset 1, item 1 is byte 0 and item 3 is byte 2. Both editors carry 'A'
// in the low byte of DifferIndex, and each refuses a code the other holds.
TEST_F(EditorTest, DuplicatesOutsideAGridReadTheOtherEditorsOwnItem)
{
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.MaxValue = 99;
    p.ItemCount = 3;
    p.ItemOffset = 1;
    block.Data()->at(0) = 12;
    block.Data()->at(2) = 33;
    TParEdit* first = Editor(p, 100, 10, 1);
    TParEdit* third = Editor(p, 100, 40, 3);
    first->DifferIndex = 'A';
    third->DifferIndex = 'A' | 0x100; // value mode: reads the other's item
    // Show only prepares the editor it is given, so the third editor is loaded and filled here.
    third->Loaded();
    third->SetText();
    Show(first);
    // Text mode against the other editor's text.
    prompts->ExpectMessage("Code \"33\" already exists. Enter a different code.");
    first->selectAll();
    QTest::keyClicks(first, "33");
    Leave();
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(block.Data()->at(0), 12);
    // Value mode from the third editor: item 1 of the first (12), never item 0.
    first->setText("12");
    first->setModified(false);
    third->setFocus();
    third->selectAll();
    prompts->ExpectMessage("Code \"12\" already exists. Enter a different code.");
    QTest::keyClicks(third, "12");
    Leave();
    EXPECT_EQ(block.Data()->at(2), 33);
    // With the minimum-length message at 5 the duplicate text is still the last one.
    MinLenMsgIndex = 5;
    prompts->ExpectMessage("Code \"12\" already exists. Enter a different code.");
    third->setFocus();
    // Leaving again while the refused text is still there repeats the duplicate message.
    Leave();
}

// Look-up lines have the form Name=value. The stored byte 1 selects Low, and the list opens on
// that row.
TEST_F(EditorTest, DropListByAltDownReturnAndEscape)
{
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.LookUpList = {"Off=0", "Low=1", "High=2"};
    block.Data()->at(0) = 1;
    TParEdit* e = Editor(p);
    Show(e);
    EXPECT_EQ(e->text(), "Low");
    // Alt+Down opens the drop list, and the keys that follow go to the list widget itself.
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->DropListOpen());
    QListWidget* list = e->DropList;
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(e->DropListOpen());
    EXPECT_EQ(e->text(), "High");
    // ListIndex follows the chosen row, and leaving writes that line's value, 2, to the block.
    EXPECT_EQ(e->ListIndex, 2);
    // Escape closes without a change.
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->DropListOpen());
    QTest::keyClick(e->DropList, Qt::Key_Up);
    QTest::keyClick(e->DropList, Qt::Key_Escape);
    EXPECT_FALSE(e->DropListOpen());
    EXPECT_EQ(e->text(), "High");
    // Typing goes nowhere in a list editor.
    QTest::keyClicks(e, "xy");
    EXPECT_EQ(e->text(), "High");
    Leave();
    EXPECT_EQ(block.Data()->at(0), 2);
}

// LabelPosition 20 creates a side label that shows ParamName. Space moves the box to Yes, Up moves
// it back to No, a click on the label moves it to Yes again, and leaving stores Yes's value, 1.
TEST_F(EditorTest, CheckBoxBySpaceUpDownAndLabelClick)
{
    TParameter& p = NewParam();
    p.DataType = dtCheckBox;
    p.LookUpList = {"No=0", "Yes=1"};
    p.ParamName = "Chime";
    TParEdit* e = Editor(p);
    e->LabelPosition = 20;
    e->Ctl3D = true; // flat editors move to their neighbours on Up and Down
    Show(e);
    ASSERT_TRUE(e->SideLabel);
    EXPECT_EQ(e->SideLabel->text(), "Chime");
    EXPECT_EQ(e->ListIndex, 0);
    QTest::keyClick(e, Qt::Key_Space);
    EXPECT_EQ(e->ListIndex, 1);
    QTest::keyClick(e, Qt::Key_Up);
    EXPECT_EQ(e->ListIndex, 0);
    QTest::mouseClick(e->SideLabel, Qt::LeftButton);
    EXPECT_EQ(e->ListIndex, 1);
    Leave();
    EXPECT_EQ(block.Data()->at(0), 1);
}

// A paste is taken character by character up to the first character the range refuses, with one
// message, and never goes past MaxLength. The clipboard itself stays unchanged. Once the editor is
// full, a further paste adds nothing.
TEST_F(EditorTest, PasteTakesTheRoomLeftAndStopsAtARefusedCharacter)
{
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.MaxValue = 9999;
    p.MaxLength = 4;
    p.Range = {"[0-9]"};
    TParEdit* e = Editor(p);
    Show(e);
    e->clear();
    QGuiApplication::clipboard()->setText("12a4");
    prompts->ExpectMessage("'a' is not a valid character. The allowed range is [0-9].");
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "12");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12a4") << "the clipboard keeps its text";
    QGuiApplication::clipboard()->setText("3456");
    QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e->text(), "1234") << "only the room left (2) is pasted";
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "1234");
}

// Every way into the text meets the same rules. Drops are turned off, no context menu opens, and
// an input-method commit stops at the first refused character. insert() is all or nothing: "9z" is
// refused whole, "99" fits, and one more "9" would exceed MaxLength 3.
TEST_F(EditorTest, DropsContextMenuAndInputMethodsPassTheSameRules)
{
    TParameter& p = NewParam();
    p.MaxLength = 3;
    p.Range = {"[0-9]"};
    TParEdit* e = Editor(p);
    Show(e);
    e->clear();
    EXPECT_FALSE(e->acceptDrops());
    QTest::mouseClick(e, Qt::RightButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e, &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu, so no paste around the filter";
    prompts->ExpectMessage("'x' is not a valid character. The allowed range is [0-9].");
    QInputMethodEvent im;
    im.setCommitString("1x2");
    QApplication::sendEvent(e, &im);
    EXPECT_EQ(e->text(), "1");
    // The validator behind the filter: text from any other road.
    e->insert("9z");
    EXPECT_EQ(e->text(), "1");
    e->insert("99");
    EXPECT_EQ(e->text(), "199");
    e->insert("9");
    EXPECT_EQ(e->text(), "199") << "the length holds too";
}

// ItemCount 3 gives this editor item 1 and two generated editors for items 2 and 3, read from
// bytes 1 and 2. Each generated editor sits height - 1 pixels below the one before it, so
// neighbouring borders overlap by one pixel.
TEST_F(EditorTest, AutoGenerateMakesOneEditorPerItem)
{
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.MaxValue = 99;
    p.ItemCount = 3;
    p.ItemOffset = 1;
    p.ParamName = "Delay";
    block.Data()->at(1) = 20;
    block.Data()->at(2) = 30;
    TParEdit* e = Editor(p);
    e->AutoGenerate = true;
    e->LabelPosition = 20;
    Show(e);
    ASSERT_EQ(e->Generated.size(), 2u);
    EXPECT_EQ(e->SideLabel->text(), "Delay 1");
    for (int i = 0; i < 2; ++i) {
        TParEdit* g = e->Generated[size_t(i)];
        EXPECT_EQ(g->ParamIndex, i + 2);
        EXPECT_EQ(g->y(), e->y() + (e->height() - 1) * (i + 1));
        EXPECT_EQ(g->text(), QString::number(20 + 10 * i));
        ASSERT_TRUE(g->SideLabel);
        EXPECT_EQ(g->SideLabel->text(), QString("Delay %1").arg(i + 2));
    }
}

// The hook sees the text before it is stored. Setting CancelUpdate for "13" keeps the focus and
// leaves byte 0 at 0, while "14" goes through.
TEST_F(EditorTest, BeforeUpdateVetoKeepsTheBlock)
{
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.MaxValue = 99;
    TParEdit* e = Editor(p);
    e->BeforeUpdate = [e](QObject* sender, QString& text) {
        EXPECT_EQ(sender, e);
        e->CancelUpdate = text == "13";
    };
    Show(e);
    e->clear();
    QTest::keyClicks(e, "13");
    Leave();
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(block.Data()->at(0), 0);
    e->clear();
    QTest::keyClicks(e, "14");
    Leave();
    EXPECT_EQ(block.Data()->at(0), 14);
}

// With ParMarkMode on, an unmarked editor drops its edit and shows the stored 5 again.
// Ctrl+Shift+M marks the editor and at once flags the block modified, and only after that is 42
// written.
TEST_F(EditorTest, MarkModeWritesOnlyMarkedEditors)
{
    ParMarkMode = true;
    TParameter& p = NewParam();
    p.DataType = dtInteger;
    p.MaxValue = 99;
    block.Data()->at(0) = 5;
    TParEdit* e = Editor(p);
    Show(e);
    e->selectAll();
    QTest::keyClicks(e, "42");
    Leave();
    EXPECT_EQ(block.Data()->at(0), 5) << "an unmarked editor writes nothing";
    EXPECT_EQ(e->text(), "5") << "and shows the stored value again";
    e->setFocus();
    QTest::keyClick(e, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(e->Marked);
    EXPECT_TRUE(block.Modified);
    e->selectAll();
    QTest::keyClicks(e, "42");
    Leave();
    EXPECT_EQ(block.Data()->at(0), 42);
}

// The scaled size is truncated to whole pixels. 96 dpi keeps 50 and 144 dpi gives 75, while 61 at
// 120 dpi puts that factor at or above 1.22 and below 1.24.
TEST(ParScale, OneHundredTwentyDpi)
{
    EXPECT_EQ(int(50 * ParScale(120)), 61);
    EXPECT_EQ(int(50 * ParScale(96)), 50);
    EXPECT_EQ(int(50 * ParScale(144)), 75);
}

// ---- the grid ----

class GridTest : public EditorTest {
protected:
    // Three parameters chained by NextColParam give the grid's data columns: Code, Zone and a
    // Yes/No Chime. All three start at address 0 with one byte per item, so the three columns show
    // the same bytes.
    void Build(int items = 8)
    {
        a.ParamName = "Code";
        a.DataType = dtInteger;
        a.MaxValue = 99;
        a.ItemCount = items;
        a.ItemOffset = 1;
        a.Address = 0;
        b.ParamName = "Zone";
        b.DataType = dtInteger;
        b.MaxValue = 99;
        b.ItemCount = items;
        b.ItemOffset = 1;
        b.Address = 0;
        c.ParamName = "Chime";
        c.DataType = dtCheckBox;
        c.LookUpList = {"No=0", "Yes=1"};
        c.ItemCount = items;
        c.ItemOffset = 1;
        c.Address = 0;
        for (TParameter* p : {&a, &b, &c})
            p->DataInfo = &block;
        a.NextColParam = &b;
        b.NextColParam = &c;
        grid = new TParamGrid(form.get());
        grid->setObjectName("Grid");
        grid->setGeometry(10, 60, 300, 250);
        grid->Parameter = &a;
    }
    void ShowGrid()
    {
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        grid->Loaded();
        grid->SetText();
        grid->setFocus();
        QApplication::processEvents();
    }
    // The model index takes the row first, while this helper takes the column first.
    QPoint CellCentre(int col, int row) { return grid->visualRect(grid->model()->index(row, col)).center(); }

    TParameter a, b, c;
    TParamGrid* grid = nullptr;
};

// One fixed column plus the three chained parameters make 4 columns, and a header row plus 8 items
// make 9 rows. SetFixedColText replaces fixed cells from the top, and rows it does not cover keep
// their numbers.
TEST_F(GridTest, ChainGivesColumnsAndItemsGiveRows)
{
    Build(8);
    ShowGrid();
    EXPECT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->rowCount(), 9);
    EXPECT_EQ(grid->Cell(0, 0), "No.");
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(grid->Cell(0, r), QString::number(r));
    EXPECT_EQ(grid->Cell(1, 0), "Code");
    EXPECT_EQ(grid->Cell(3, 0), "Chime");
    grid->SetFixedColText({"#", "first"});
    grid->SetText();
    EXPECT_EQ(grid->Cell(0, 0), "#");
    EXPECT_EQ(grid->Cell(0, 1), "first");
    EXPECT_EQ(grid->Cell(0, 2), "2");
}

// The chain stops at the first parameter seen twice, so a, b and c each give exactly one column.
TEST_F(GridTest, LoopingChainEndsAtTheFirstRepeat)
{
    Build(4);
    c.NextColParam = &a; // a -> b -> c -> a ...
    ShowGrid();
    EXPECT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->ColParams.size(), 3u);
}

// Columns are separated by one-pixel lines, so the widths plus count - 1 must fill the room. For
// example, {30, 30, 30} into 186 is 184 pixels of columns plus 2 lines, spread as 62, 61 and 61;
// {10, 20, 30} into 66 gives 11 + 21 + 32 + 2.
TEST(ParamGridWidths, SpreadWithoutDrift)
{
    struct C { std::vector<int> widths; int room; std::vector<int> out; };
    const C table[] = {
        {{30, 30, 30}, 186, {62, 61, 61}},
        {{30, 30, 30}, 93, {30, 30, 30}}, // already the room: unchanged
        {{10, 20, 30}, 66, {11, 21, 32}},
        {{10, 20, 30}, 132, {23, 43, 64}},
        {{24, 64}, 0, {24, 64}},          // no room yet: unchanged
        {{}, 100, {}},
    };
    for (const C& c : table) {
        const auto out = TParamGrid::SpreadWidths(c.widths, c.room);
        EXPECT_EQ(out, c.out) << c.room;
        int withLines = 0;
        for (int w : c.widths)
            withLines += w + 1;
        // The sum is checked only when there are columns and some room, and the room differs from
        // the widths plus one line each.
        if (!c.widths.empty() && c.room > 0 && c.room != withLines) {
            int sum = 0;
            for (int w : out)
                sum += w;
            EXPECT_EQ(sum + int(out.size()) - 1, c.room) << "the columns and the lines between them fill the room";
        }
    }
}

// The list holds one string per data column, and "1" marks a column read-only. A click still makes
// such a cell current, but the editor stays hidden. A list shorter than the number of data columns
// makes no column read-only.
TEST_F(GridTest, ReadOnlyColumnKeepsTheEditorHidden)
{
    Build(4);
    grid->SetReadOnlyCol({"0", "1", "0"});
    ShowGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(2, 2));
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_FALSE(grid->PEditor->isVisible());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 2));
    EXPECT_TRUE(grid->PEditor->isVisible());
    // Two lines for three data columns: no column is read-only.
    grid->SetReadOnlyCol({"0", "1"});
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(2, 3));
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_TRUE(grid->PEditor->isVisible());
}

// The grid opens on column 1, row 1 with its editor focused. Down and Up jump over the disabled
// cell in row 2, a click on that cell changes nothing, and Right still moves across.
TEST_F(GridTest, KeysSkipADisabledCellAndClicksIgnoreIt)
{
    Build(6);
    ShowGrid();
    grid->CellSetEnabled(1, 2, false, true);
    ASSERT_EQ(grid->Col(), 1);
    ASSERT_EQ(grid->Row(), 1);
    ASSERT_TRUE(grid->PEditor->hasFocus());
    QTest::keyClick(grid->PEditor, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 3);
    QTest::keyClick(grid->PEditor, Qt::Key_Up);
    EXPECT_EQ(grid->Row(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 2));
    EXPECT_EQ(grid->Row(), 1);
    QTest::keyClick(grid->PEditor, Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 2);
}

// Moving away while 120 is in the editor is refused with one message each time, by key or by
// click, and the editor keeps both its cell and the focus. The accepted 42 is written to byte 0,
// the first Code item, and shown in the cell.
TEST_F(GridTest, RefusedEditKeepsItsCellWithOneMessage)
{
    Build(4);
    ShowGrid();
    ASSERT_TRUE(grid->PEditor->hasFocus());
    grid->PEditor->selectAll();
    QTest::keyClicks(grid->PEditor, "120");
    prompts->ExpectMessage("'120' is not a valid value! Enter a value from 0 to 99.");
    QTest::keyClick(grid->PEditor, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(grid->PEditor->isVisible());
    EXPECT_TRUE(grid->PEditor->hasFocus());
    // A click on another cell: again exactly one message.
    prompts->ExpectMessage("'120' is not a valid value! Enter a value from 0 to 99.");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(2, 3));
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_TRUE(grid->PEditor->hasFocus());
    // A good value moves on and is written.
    grid->PEditor->selectAll();
    QTest::keyClicks(grid->PEditor, "42");
    QTest::keyClick(grid->PEditor, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(block.Data()->at(0), 42);
    EXPECT_EQ(grid->Cell(1, 1), "42");
}

// differIndex is copied to the grid editor's DifferIndex: its low byte picks the comparison, and
// bit 8 is set for value mode. An empty message means the typed code is accepted.
struct DupCase {
    const char* name;
    int differIndex;
    std::vector<std::string> column; // items 1.. of the column
    const char* typed;           // into row 1
    const char* message;
};
void PrintTo(const DupCase& c, std::ostream* os) { *os << c.name; }

class GridDuplicates : public GridTest, public ::testing::WithParamInterface<DupCase> {};

TEST_P(GridDuplicates, Modes)
{
    const DupCase& d = GetParam();
    // Column a becomes a code of up to 4 digits with one 4-byte slot per item, so item i lies at
    // bytes 4(i-1) to 4(i-1)+3; three items use bytes 0 to 11.
    Build(int(d.column.size()));
    a.DataType = dtString; // codes of digits
    a.MaxLength = 4;
    a.ItemOffset = 4;
    a.MaxValue = 0;
    a.Range = {"[0-9]"};
    b.Address = 12; // the other columns out of the way
    b.ItemOffset = 0;
    c.Address = 13;
    c.ItemOffset = 0;
    // Cutting the chain leaves the grid with column a alone.
    a.NextColParam = nullptr;
    // Each code is copied into its slot, and the bytes it does not fill stay zero.
    for (size_t i = 0; i < d.column.size(); ++i)
        for (size_t k = 0; k < d.column[i].size(); ++k)
            block.Data()->at(i * 4 + k) = uint8_t(d.column[i][k]);
    ShowGrid();
    if (d.differIndex & 0x100)
        grid->SetCell(1, 2, "777"); // the cell's text no longer tells; the stored item does
    grid->PEditor->DifferIndex = d.differIndex;
    grid->PEditor->selectAll();
    QTest::keyClicks(grid->PEditor, d.typed);
    if (*d.message)
        prompts->ExpectMessage(d.message);
    QTest::keyClick(grid->PEditor, Qt::Key_Down);
    // A refused code keeps row 1, while an accepted one lets Down reach row 2.
    EXPECT_EQ(grid->Row(), *d.message ? 1 : 2);
}

// With 'e', a typed code that begins another item's code clashes and the message quotes that other
// code, but a typed 0 clashes with neither 0 nor 05. With 'g', short codes pass but 123 clashes
// with 1234. With 'f', the message quotes the typed text. Other letters compare whole codes only.
// In value mode the stored 129 clashes with 12 although the cell shows 777.
const DupCase kDups[] = {
    {"EPrefixClashes", 'e', {"", "123", ""}, "12", "Code \"123\" already exists. Enter a different code."},
    {"EZeroNeverClashes", 'e', {"", "0", "05"}, "0", ""},
    {"GShortCodesPass", 'g', {"", "123", ""}, "12", ""},
    {"GLongPrefixClashes", 'g', {"", "1234", ""}, "123", "Code \"123\" already exists. Enter a different code."},
    {"FShowsOwnText", 'f', {"", "123", ""}, "12", "Code \"12\" already exists. Enter a different code."},
    {"PlainEqual", 'x', {"", "12", ""}, "12", "Code \"12\" already exists. Enter a different code."},
    {"PlainPrefixPasses", 'x', {"", "123", ""}, "12", ""},
    {"ValueModeComparesStoredItems", 'e' | 0x100, {"", "129", ""}, "12",
     "Code \"129\" already exists. Enter a different code."},
};
INSTANTIATE_TEST_SUITE_P(Table, GridDuplicates, ::testing::ValuesIn(kDups),
                         [](const auto& info) { return std::string(info.param.name); });

// The setters and getters are called with columns and rows outside the grid, and the test only
// needs these calls to return. Cell (3, 4) is the last cell and keeps the flag, while row 5 does
// not exist. After setRowCount(12), row 11 holds its flags and row 10 is untouched.
TEST_F(GridTest, CellFlagsOutsideTheArraysAndGrowingRows)
{
    Build(4);
    ShowGrid();
    for (int col : {-1, 0, 3, 4, 100})
        for (int row : {-5, -1, 0, 4, 5, 1000}) {
            grid->CellSetEnabled(col, row, false, false);
            grid->CellSetMarked(col, row, true, false);
            (void)grid->IsCellEnabled(col, row);
            (void)grid->IsCellMarked(col, row);
        }
    EXPECT_FALSE(grid->IsCellEnabled(3, 4));
    EXPECT_TRUE(grid->IsCellEnabled(3, 5)) << "row 5 is not in the grid";
    grid->setRowCount(12);
    grid->CellSetEnabled(1, 11, false, false);
    grid->CellSetMarked(1, 11, true, false);
    EXPECT_FALSE(grid->IsCellEnabled(1, 11));
    EXPECT_TRUE(grid->IsCellMarked(1, 11));
    EXPECT_TRUE(grid->IsCellEnabled(1, 10));
}

// Loaded runs once before any layout. The loop resizes the grid until its viewport is exactly 4
// pixels high, and AdjCellArea must then return in both modes with the columns intact.
TEST_F(GridTest, GridWithoutRoomForItsCells)
{
    Build(4);
    grid->Loaded(); // before it was ever shown or laid out
    ShowGrid();
    // A client area of exactly 4 pixels leaves no height to divide by.
    for (int h = 0; h < 60 && grid->viewport()->height() != 4; ++h) {
        grid->resize(300, h);
        QApplication::processEvents();
    }
    ASSERT_EQ(grid->viewport()->height(), 4);
    grid->CellAreaHeight = 1000;
    grid->AdjCellArea(false);
    grid->AdjCellArea(true);
    EXPECT_EQ(grid->columnCount(), 4);
}

// With ParMarkMode on, Ctrl+Shift+M marks the current cell and its editor and flags the block.
// Ctrl+Shift+Down then leaves (1, 1) unmarked, since it was marked before, and moves to row 2. A
// Ctrl+Shift click marks the clicked cell and makes it current.
TEST_F(GridTest, MarkModeMarksCellsByKeyAndClick)
{
    ParMarkMode = true;
    Build(4);
    ShowGrid();
    QTest::keyClick(grid->PEditor, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(grid->IsCellMarked(1, 1));
    EXPECT_TRUE(grid->PEditor->Marked);
    EXPECT_TRUE(block.Modified);
    // Ctrl+Shift+Down marks and moves on.
    QTest::keyClick(grid->PEditor, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(grid->IsCellMarked(1, 1));
    EXPECT_EQ(grid->Row(), 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, CellCentre(2, 3));
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_TRUE(grid->IsCellMarked(2, 3));
}

// SetText drops cell marks when mark mode is off and keeps them when it is on.
TEST_F(GridTest, SetTextClearsMarksWithMarkModeOff)
{
    Build(4);
    ShowGrid();
    grid->CellSetMarked(1, 2, true, false);
    ASSERT_TRUE(grid->IsCellMarked(1, 2));
    grid->SetText();
    EXPECT_FALSE(grid->IsCellMarked(1, 2));
    ParMarkMode = true;
    grid->CellSetMarked(1, 2, true, false);
    grid->SetText();
    EXPECT_TRUE(grid->IsCellMarked(1, 2));
}

} // namespace

// QApplication is created first: it removes the Qt options from argc and argv before gtest parses
// the rest, and every widget test needs it to exist.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
