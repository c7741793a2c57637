// TColGrid: rows added from code.
#include "ColGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

using namespace nv::comp;

namespace {

// Each test gets a fresh TColGrid. SetUp gives it the captions "Device" and "Version" before
// Loaded(). The caption tests below expect "Device" to come back after the header text is
// overwritten.
class ColGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The en_US collation is what makes "b" sort before "B" in the header-click test. TearDown
        // puts the C locale back so later tests do not inherit it.
        QLocale::setDefault(QLocale("en_US")); // the user's collation
        grid.setHeaderLabels({"Device", "Version"});
        grid.Loaded();
    }
    // Reads column c of every top-level row from top to bottom, so a whole sort order can be
    // compared in one assertion.
    QStringList Column(int c) const
    {
        QStringList cells;
        for (int i = 0; i < grid.topLevelItemCount(); ++i)
            cells << grid.topLevelItem(i)->text(c);
        return cells;
    }
    // ASSERT_TRUE in a void helper returns only from the helper. A refused row marks the test
    // failed, but the calling test keeps running.
    void Add(const QString& a, const QString& b)
    {
        QStringList cells{a, b};
        ASSERT_TRUE(grid.AddRow(cells, a));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    TColGrid grid;
};

// AddRow needs exactly one text per column. With three texts on a two-column grid it returns
// false, leaves the list untouched and adds no row. With {"Keypad", "2.01"} the caption is taken
// off the front, so the list becomes {"2.01"}, and 7 is stored under DataRole in column 0.
TEST_F(ColGridTest, AddRowTakesOneTextPerColumn)
{
    QStringList three{"a", "b", "c"};
    EXPECT_FALSE(grid.AddRow(three, {}));
    EXPECT_EQ(three, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(grid.topLevelItemCount(), 0);
    QStringList two{"Keypad", "2.01"};
    EXPECT_TRUE(grid.AddRow(two, 7));
    EXPECT_EQ(two, (QStringList{"2.01"}));
    EXPECT_EQ(grid.topLevelItem(0)->data(0, TColGrid::DataRole).toInt(), 7);
    // A line break stays inside its cell; the later columns do not move.
    grid.setHeaderLabels({"Device", "Note", "Version"});
    // For the three-column case the header labels and CaptionList are both set, so the grid and
    // its caption list agree on three columns.
    grid.CaptionList = QStringList{"Device", "Note", "Version"};
    QStringList cells{"CP", "line 1\nline 2", "5.00"};
    ASSERT_TRUE(grid.AddRow(cells, {}));
    // The row is found by its column-0 text, so the check does not depend on where sorting placed
    // it.
    QTreeWidgetItem* cp = grid.findItems("CP", Qt::MatchExactly).value(0);
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->text(1), "line 1\nline 2");
    EXPECT_EQ(cp->text(2), "5.00");
}

// The names are added in non-alphabetical order. After each Add the top row, not the newest one,
// must be both current and the only selected item.
TEST_F(ColGridTest, TheFirstRowIsFocusedAndSelectedAfterEachAdd)
{
    for (const char* name : {"Zone", "Keypad", "CP", "Bus module"}) {
        Add(name, "1");
        EXPECT_EQ(grid.currentItem(), grid.topLevelItem(0));
        EXPECT_EQ(grid.selectedItems(), QList<QTreeWidgetItem*>{grid.topLevelItem(0)});
    }
    // The rows end up in ascending text order whatever the insertion order was.
    EXPECT_EQ(Column(0), (QStringList{"Bus module", "CP", "Keypad", "Zone"}));
}

TEST_F(ColGridTest, HeaderClicksSortCaseSensitivelyAndReverse)
{
    Add("b", "2");
    Add("B", "10");
    Add("a", "9");
    // Column 1 holds text, so "10" < "2" < "9" character by character. A second click on the same
    // column reverses that order.
    grid.DoColClick(1);
    EXPECT_EQ(Column(1), (QStringList{"10", "2", "9"})); // texts, not numbers
    grid.DoColClick(1);
    EXPECT_EQ(Column(1), (QStringList{"9", "2", "10"}));
    grid.DoColClick(0);
    const QStringList captions = Column(0);
    EXPECT_EQ(captions.first(), "a");
    // Only relative positions are checked: "a" leads, and "b" comes before "B" as the en_US
    // collation orders them.
    EXPECT_LT(captions.indexOf("b"), captions.indexOf("B")); // lower case first in the locale
}

// The grid must be shown and exposed so that real mouse clicks reach its viewport.
TEST_F(ColGridTest, ARowStaysSelected)
{
    grid.resize(300, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    Add("CP", "1");
    Add("Keypad", "2");
    QTreeWidgetItem* keypad = grid.topLevelItem(1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualItemRect(keypad).center());
    EXPECT_TRUE(keypad->isSelected());
    // This point lies near the bottom of the 300-pixel-high viewport, below the two rows. Clicking
    // there must not clear the selection.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(20, 280));
    EXPECT_EQ(grid.selectedItems().size(), 1);
    // A Ctrl-click on the already selected row must not deselect it either, so exactly one row
    // stays selected.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.visualItemRect(keypad).center());
    EXPECT_EQ(grid.selectedItems().size(), 1);
}

TEST_F(ColGridTest, CaptionsComeBackAndKeepTheirWidths)
{
    grid.setColumnWidth(0, 120);
    grid.setColumnWidth(1, 60);
    grid.headerItem()->setText(0, "changed");
    // A plain mouse move over the header viewport goes to ChildControl. It returns false (the
    // event is not consumed), and as a side effect the stored caption replaces "changed" while
    // column 0 keeps its 120-pixel width.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, {});
    EXPECT_FALSE(grid.ChildControl(grid.header()->viewport(), &move));
    EXPECT_EQ(grid.headerItem()->text(0), "Device");
    EXPECT_EQ(grid.columnWidth(0), 120);

    // One caption for two columns is ignored and the old captions stay. With one caption per
    // column they are taken over and the widths are unchanged.
    grid.SetColCap({"one"});
    EXPECT_EQ(grid.headerItem()->text(0), "Device");
    grid.SetColCap({"Gerät", "Stand"});
    EXPECT_EQ(grid.headerItem()->text(0), "Gerät");
    EXPECT_EQ(grid.columnWidth(0), 120);
    EXPECT_EQ(grid.columnWidth(1), 60);
    // Swapped captions take their columns' widths with them.
    grid.headerItem()->setText(0, "Stand");
    grid.headerItem()->setText(1, "Gerät");
    grid.UpdColCap();
    EXPECT_EQ(grid.headerItem()->text(0), "Gerät");
    EXPECT_EQ(grid.columnWidth(0), 60);
    EXPECT_EQ(grid.columnWidth(1), 120);
}

// Dragging the right edge of section 0 must not change its width until SetColResize(true). After
// that the same drag widens it.
TEST_F(ColGridTest, ColumnsAreNotResizedUnlessAllowed)
{
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* h = grid.header();
    const auto drag = [&] {
        // The last pixel of section 0 in viewport coordinates, where the header grabs a section
        // edge for resizing.
        const int edge = h->sectionViewportPosition(0) + h->sectionSize(0) - 1;
        const QPoint from(edge, h->height() / 2), to(edge + 50, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
        // The move is built by hand so that it carries the held left button, which the header
        // needs in order to treat it as a drag. The release then finishes it 50 pixels to the
        // right.
        QMouseEvent move(QEvent::MouseMove, to, h->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(h->viewport(), &move);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, to);
    };
    const int width = grid.columnWidth(0);
    drag();
    EXPECT_EQ(grid.columnWidth(0), width);
    grid.SetColResize(true);
    drag();
    EXPECT_GT(grid.columnWidth(0), width);
}

} // namespace
