// TColListView and TColListViewTxt on a real in-memory database.
#include "ColListView.h"
#include "ListsFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nv::comp;

namespace {

// Builds on ListsFixture, which provides ds and the helpers Rows, Column and Add. The German
// locale matches the "dd.MM.yy HH:mm" format the cell texts below expect. The date/time format is
// reset on both sides of each test.
class ColListViewTest : public ListsFixture {
protected:
    void SetUp() override
    {
        ListsFixture::SetUp();
        QLocale::setDefault(QLocale("de_DE"));
        ResetDateTimeFormatForTest();
    }
    void TearDown() override
    {
        // The view holds ds as its ItemSource, so it is destroyed before the fixture tears down
        // the database.
        view.reset();
        ResetDateTimeFormatForTest();
        ListsFixture::TearDown();
    }
    // Sets up a view in a fixed order: captions, then "name=code" field specs, then the data set,
    // then Loaded(). Loading the rows is left to each test.
    TColListView& Make(const QStringList& captions, const QStringList& fields)
    {
        view = std::make_unique<TColListView>();
        view->SetColumns(captions);
        view->FieldNames = fields;
        view->ItemSource = ds.get();
        view->Loaded();
        return *view;
    }
    std::unique_ptr<TColListView> view;
};

// One load scenario: the field specs, whether the filter is on, the filter entries, and the
// expected row and ErrorReported counts.
struct MismatchCase {
    const char* name;
    QStringList fields;
    bool filtered;
    QStringList filter;
    int rows;
    int errors;
};
// Makes gtest print the case name rather than the raw struct bytes when a case fails.
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class ColListViewLoad : public ColListViewTest, public ::testing::WithParamInterface<MismatchCase> {
};

// Whatever the case, loading must finish with Loading cleared and no override cursor left behind.
// This includes the cases that load nothing or report an error.
TEST_P(ColListViewLoad, LoadsOrStaysEmpty)
{
    auto& v = Make({"Name", "Kind", "Address", "Active"}, GetParam().fields);
    v.Filtered = GetParam().filtered;
    v.Filter = GetParam().filter;
    QSignalSpy errors(&v, &TColListView::ErrorReported);
    v.LoadItems();
    EXPECT_EQ(v.topLevelItemCount(), GetParam().rows);
    EXPECT_EQ(errors.count(), GetParam().errors);
    EXPECT_FALSE(v.Loading);
    EXPECT_FALSE(QApplication::overrideCursor());
}

// A field-count mismatch and a field the data set lacks both give an empty list without an error.
// A bad type code or a bad filter value gives one error, but only while Filtered is set. Two
// filter entries must both match (3 rows with active=1 narrow to 1 with addr=100). A filter on a
// missing field filters nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ColListViewLoad,
    ::testing::Values(
        MismatchCase{"FourFields", {"name=0", "kind=0", "addr=2", "active=2"}, false, {}, 4, 0},
        MismatchCase{"ThreeFieldsForFourColumns", {"name=0", "kind=0", "addr=2"}, false, {}, 0, 0},
        MismatchCase{"AFieldTheDataSetLacks", {"name=0", "kind=0", "addr=2", "colour=0"}, false, {}, 0, 0},
        MismatchCase{"BadTypeCode", {"name=0", "kind=x", "addr=2", "active=2"}, false, {}, 0, 1},
        MismatchCase{"FilterActive", {"name=0", "kind=0", "addr=2", "active=2"}, true, {"active=1"}, 3, 0},
        MismatchCase{"FilterTwoFields", {"name=0", "kind=0", "addr=2", "active=2"}, true, {"active=1", "addr=100"}, 1, 0},
        MismatchCase{"FilterNamingNoField", {"name=0", "kind=0", "addr=2", "active=2"}, true, {"colour=1"}, 4, 0},
        MismatchCase{"FilterOff", {"name=0", "kind=0", "addr=2", "active=2"}, false, {"active=1"}, 4, 0},
        MismatchCase{"BadFilterValue", {"name=0", "kind=0", "addr=2", "active=2"}, true, {"active=yes"}, 0, 1},
        MismatchCase{"BadFilterValueFilterOff", {"name=0", "kind=0", "addr=2", "active=2"}, false, {"active=yes"}, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColListViewTest, CellTextsByTypeCode)
{
    // The display hook for "kind" turns "CP" into "kind CP", which shows up in the expected rows.
    ds->SetOnGetText("kind", [](const QVariant& v) { return "kind " + v.toString(); });
    auto& v = Make({"Name", "Kind", "Stamp", "Time", "Note", "Odd"},
                   {"name=0", "kind=0", "stamp=1", "tm=4", "note=3", "addr=7"});
    v.LoadItems();
    // Rows joins the cells with "|". Stamp shows as a short German date/time and note shows its
    // first line. The addr column, given the unknown code 7, is empty in every row. Zone has no
    // stamp, time or note, so those cells are empty.
    EXPECT_EQ(Rows(v), (QStringList{"CP|kind CP|02.01.23 10:00|06:00|Ärger ≠ ✓|",
                                    "Keypad 10|kind KP|01.02.23 09:00|08:15|first|",
                                    "Keypad 9|kind KP|31.12.22 23:59|17:05|b|", "Zone|kind ZX||||"}));
    // Derived columns: packed date, time, first line, a display hook, an unknown code.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(v.DerivedColumn(c), c != 0) << c;
    // The format compared here is the one the German locale produced during loading.
    EXPECT_EQ(DateTimeFormat(), "dd.MM.yy HH:mm");
}

// With no captions the view switches to list style: one column holding only the first field.
// AddRow then refuses two texts and leaves the list at two entries.
TEST_F(ColListViewTest, AListWithoutColumnsHasOneColumnOfCaptions)
{
    auto& v = Make({}, {"name=0"});
    EXPECT_TRUE(v.ListStyle());
    v.LoadItems();
    EXPECT_EQ(Rows(v), (QStringList{"CP", "Keypad 10", "Keypad 9", "Zone"}));
    QStringList two{"a", "b"};
    EXPECT_FALSE(v.AddRow(two, {}));
    EXPECT_EQ(two.size(), 2);
}

// One sort scenario: the column clicked and the names expected in column 0 for the ascending
// order.
struct SortCase {
    const char* name;
    int column;
    QStringList ascending; // names in order
};
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class ColListViewSort : public ColListViewTest, public ::testing::WithParamInterface<SortCase> {
};

// Three clicks on the same column go ascending, descending, then ascending again. This checks that
// each click toggles the direction.
TEST_P(ColListViewSort, SortsBothWays)
{
    auto& v = Make({"Name", "Address", "Stamp", "Time", "Note"}, {"name=0", "addr=2", "stamp=1", "tm=4", "note=3"});
    v.LoadItems();
    v.ColClick(GetParam().column);
    EXPECT_EQ(Column(v, 0), GetParam().ascending);
    v.ColClick(GetParam().column);
    QStringList descending = GetParam().ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(Column(v, 0), descending);
    v.ColClick(GetParam().column);
    EXPECT_EQ(Column(v, 0), GetParam().ascending);
}

// Every case starts from a fresh load, so the first click always gives ascending order.
INSTANTIATE_TEST_SUITE_P(
    Table, ColListViewSort,
    ::testing::Values(SortCase{"TextCaptions", 0, {"CP", "Keypad 10", "Keypad 9", "Zone"}},
                      // 9 before 10 before 100; letters compare as text ("abc" after "9" and "100").
                      SortCase{"IntegerNineBeforeTen", 1, {"Keypad 9", "Keypad 10", "Zone", "CP"}},
                      // By date, not by the shown text (01.02.23 < 02.01.23 < 31.12.22 as text).
                      SortCase{"DateTimeByDate", 2, {"Zone", "Keypad 9", "CP", "Keypad 10"}},
                      SortCase{"TimeOfDay", 3, {"Zone", "CP", "Keypad 10", "Keypad 9"}},
                      SortCase{"FirstLineAsText", 4, {"Zone", "CP", "Keypad 9", "Keypad 10"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a blank separator the dates are compared as plain text. The empty cell comes first, then
// "01.02.23" < "02.01.23" < "31.12.22", which is not date order.
TEST_F(ColListViewTest, ABlankDateSeparatorSortsDateTimesAsText)
{
    ResetDateTimeFormatForTest(QChar(' '));
    auto& v = Make({"Name", "Stamp"}, {"name=0", "stamp=1"});
    v.LoadItems();
    v.ColClick(1);
    EXPECT_EQ(Column(v, 1), (QStringList{"", "01.02.23 09:00", "02.01.23 10:00", "31.12.22 23:59"}));
}

// SetSorting(false) makes the header sections unclickable. ColClick still reports the column to
// OnColumnClick but leaves the rows in load order. Once sorting is back on, the same click orders
// by address.
TEST_F(ColListViewTest, HeaderClicksWithoutSortingOnlyReport)
{
    auto& v = Make({"Name", "Address"}, {"name=0", "addr=2"});
    v.LoadItems();
    int clicked = -1;
    v.OnColumnClick = [&](TColListView*, int c) { clicked = c; };
    v.SetSorting(false);
    EXPECT_FALSE(v.header()->sectionsClickable());
    v.ColClick(1);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(Column(v, 0), (QStringList{"CP", "Keypad 10", "Keypad 9", "Zone"}));
    v.SetSorting(true);
    v.ColClick(1);
    EXPECT_EQ(Column(v, 0), (QStringList{"Keypad 9", "Keypad 10", "Zone", "CP"}));
}

// After loading, row 0 is focused but not selected and LastItem is null. Clicking "Keypad 9"
// selects it and moves the data set to its record. A later click on empty space near the bottom
// keeps both the selection and the record.
TEST_F(ColListViewTest, ClickingARowMovesTheDataSetAndEmptySpaceKeepsTheSelection)
{
    auto& v = Make({"Name", "Address"}, {"name=0", "addr=2"});
    v.resize(300, 300);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    v.LoadItems();
    ASSERT_EQ(v.FocusedRow(), 0);
    EXPECT_TRUE(v.selectedItems().isEmpty()); // focused, not selected
    EXPECT_EQ(v.LastItem, nullptr);
    QTreeWidgetItem* keypad9 = v.topLevelItem(2);
    ASSERT_EQ(keypad9->text(0), "Keypad 9");
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, v.visualItemRect(keypad9).center());
    EXPECT_TRUE(keypad9->isSelected());
    EXPECT_EQ(ds->FieldValue("name").toString(), "Keypad 9");
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(50, 280));
    EXPECT_TRUE(keypad9->isSelected());
    EXPECT_EQ(ds->FieldValue("name").toString(), "Keypad 9");
}

// Three more records named "B" with kinds x, y, x and addresses 1, 2, 3. Sorting is off, so they
// stay in load order.
TEST_F(ColListViewTest, SelectItemByValueAndSubItem)
{
    Add("B", "x", "1", 0, 0, "", "1");
    Add("B", "y", "2", 0, 0, "", "1");
    Add("B", "x", "3", 0, 0, "", "1");
    auto& v = Make({"Name", "Kind", "Address"}, {"name=0", "kind=0", "addr=2"});
    v.SetSorting(false);
    v.LoadItems();
    struct Case {
        const char* name;
        std::function<bool()> select;
        const char* address; // of the record focused afterwards
    };
    // The cases share one view and run in order. A failed SelectItem leaves the focus where the
    // previous case put it, which is why the later misses still expect address "2". ByCaption
    // picks the first "B" (address 1). ByData uses the first row's DataRole value, whose record
    // has address "10".
    const Case cases[] = {
        {"ByCaption", [&] { return v.SelectItem(QVariant("B")); }, "1"},
        {"BySubItem", [&] { return v.SelectItem(QVariant("B"), "y", 0); }, "2"},
        {"NoSubItemMatch", [&] { return v.SelectItem(QVariant("B"), "z", 0); }, "2"},
        {"NoCaption", [&] { return v.SelectItem(QVariant("D")); }, "2"},
        {"BySubIndexOutside", [&] { return v.SelectItem(QVariant("B"), "x", 5); }, "2"},
        {"ByData", [&] { return v.SelectItem(QString(), v.topLevelItem(0)->data(0, TColListView::DataRole)); }, "10"},
    };
    // Each case checks the focused row's address cell, the data set's current record and the
    // selection, so all three must agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        ASSERT_GE(v.FocusedRow(), 0);
        EXPECT_EQ(v.CellText(v.FocusedRow(), 2), c.address);
        EXPECT_EQ(ds->FieldValue("addr").toString(), c.address);
        EXPECT_TRUE(v.topLevelItem(v.FocusedRow())->isSelected());
    }
}

TEST_F(ColListViewTest, CaptionsAndColumnResizing)
{
    auto& v = Make({"Name", "Address"}, {"name=0", "addr=2"});
    // A single caption for two columns is ignored. Once two captions are set, UpdColCap puts
    // "Adresse" back over a header text changed by hand.
    v.SetColCap({"Only one"});
    EXPECT_EQ(v.headerItem()->text(0), "Name");
    v.SetColCap({"Gerät", "Adresse"});
    EXPECT_EQ(v.headerItem()->text(1), "Adresse");
    v.headerItem()->setText(1, "changed");
    v.UpdColCap();
    EXPECT_EQ(v.headerItem()->text(1), "Adresse");

    v.resize(400, 200);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QHeaderView* h = v.header();
    // The same edge drag as in the grid test, 60 pixels to the right, with the button state
    // carried by the hand-built move event.
    const auto drag = [&] {
        const int edge = h->sectionViewportPosition(0) + h->sectionSize(0) - 1;
        const QPoint from(edge, h->height() / 2), to(edge + 60, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, h->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(h->viewport(), &move);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, to);
    };
    const int width = v.columnWidth(0);
    drag();
    EXPECT_EQ(v.columnWidth(0), width);
    v.SetColResize(true);
    drag();
    EXPECT_GT(v.columnWidth(0), width);
}

// ---------------------------------------------------------------- from a tree

class ColListViewTxtTest : public ColListViewTest {
protected:
    // Every column gets the caption "c", one per field. The file is written into the temporary
    // directory before Loaded(), and the view fills the separate QTreeWidget given as TreeView.
    TColListViewTxt& MakeTxt(const QStringList& fields, const QByteArray& file)
    {
        txt = std::make_unique<TColListViewTxt>();
        tree = std::make_unique<QTreeWidget>();
        txt->SetColumns(QStringList(fields.size(), "c"));
        txt->FieldNames = fields;
        txt->TreeView = tree.get();
        txt->TreeViewFile = dir.filePath("tree.txt");
        QFile f(txt->TreeViewFile);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        txt->Loaded();
        return *txt;
    }
    // txt holds a raw pointer to tree, so it is destroyed first.
    void TearDown() override
    {
        txt.reset();
        tree.reset();
        ColListViewTest::TearDown();
    }
    QTemporaryDir dir;
    std::unique_ptr<TColListViewTxt> txt;
    std::unique_ptr<QTreeWidget> tree;
};

// Each unindented line starts a node and each following tab-indented line gives one field value.
// So "1\n\ta\n\tb" becomes the row "a|b", and the tree gets one top-level item per node. The
// filter "1=d" keeps only the node whose field "1" is "d".
TEST_F(ColListViewTxtTest, RowsFromTheFileWithAndWithoutFilter)
{
    auto& v = MakeTxt({"0=0", "1=0"}, "1\n\ta\n\tb\n2\n\tc\n\td\n");
    v.LoadItems();
    EXPECT_EQ(Rows(v), (QStringList{"a|b", "c|d"}));
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    v.Filtered = true;
    v.Filter = {"1=d"};
    v.LoadItems();
    EXPECT_EQ(Rows(v), (QStringList{"c|d"}));
}

// The empty line after the first node stops reading, so node 2 and its values never become a row.
TEST_F(ColListViewTxtTest, AnEmptyLineEndsTheReading)
{
    auto& v = MakeTxt({"0=0", "1=2"}, "1\n\ta\n\t10\n\n2\n\tc\n\t9\n");
    v.LoadItems();
    EXPECT_EQ(Rows(v), (QStringList{"a|10"}));
}

// Type code 4 shows the time of day, with seconds because ShowSeconds is set. The value "nope"
// gives an empty cell. Column 1 then sorts 9 before 10 as numbers, with "x" after both.
TEST_F(ColListViewTxtTest, TimesWithSecondsAndSorting)
{
    const QByteArray file = "1\n\t" + QByteArray::number(Dos(2021, 3, 4, 5, 6, 8)) + "\n\t10\n2\n\t" +
                            QByteArray::number(Dos(2021, 3, 4, 4, 0, 0)) + "\n\t9\n3\n\tnope\n\tx\n";
    auto& v = MakeTxt({"0=4", "1=2"}, file);
    v.ShowSeconds = true;
    v.LoadItems();
    EXPECT_EQ(Rows(v), (QStringList{"|x", "04:00:00|9", "05:06:08|10"}));
    v.ColClick(1);
    EXPECT_EQ(Column(v, 1), (QStringList{"9", "10", "x"}));
}

// Selecting caption "B" with "y" in the given sub-item moves the focus and the tree's current item
// to node 2. A missing value or an out-of-range index returns false and leaves the focus alone.
// Once the tree is cleared, rows no longer map to nodes and selection fails.
TEST_F(ColListViewTxtTest, FocusFollowsTheTreeAndSelectItemByChild)
{
    auto& v = MakeTxt({"0=0", "1=0"}, "1\n\tB\n\tx\n2\n\tB\n\ty\n3\n\tC\n\tz\n");
    v.LoadItems();
    ASSERT_TRUE(v.SelectItem(QString("B"), QString("y"), 1));
    EXPECT_EQ(v.CellText(v.FocusedRow(), 1), "y");
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    EXPECT_FALSE(v.SelectItem(QString("B"), QString("q"), 1));
    EXPECT_FALSE(v.SelectItem(QString("B"), QString("x"), 7));
    EXPECT_EQ(v.CellText(v.FocusedRow(), 1), "y");
    // A node gone from the tree is not followed.
    tree->clear();
    EXPECT_EQ(v.NodeOfRow(0), nullptr);
    EXPECT_FALSE(v.SelectItem(QString("B"), QString("x"), 1));
}

} // namespace

int main(int argc, char** argv)
{
    // Listing the tests happens without the test environment: no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The widget tests need a QApplication before any widget is created, and it must exist before
    // the tests run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
