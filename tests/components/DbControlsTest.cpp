// TDBCBox and TDBStrGrid on a real in-memory database, checked by separate
// queries.
#include "DbControls.h"
#include "ListsFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace nv::comp;

namespace {

// ---------------------------------------------------------------- TDBCBox

class DBCBoxTest : public ListsFixture {
protected:
    // The letters table holds "B" twice (n = 3 and 4) to show which record a value selects. The
    // box reads field v.
    void SetUp() override
    {
        ListsFixture::SetUp();
        Exec("CREATE TABLE letters (v TEXT, n INTEGER)");
        Exec("INSERT INTO letters VALUES ('C', 1), ('A', 2), ('B', 3), ('B', 4)");
        letters = std::make_unique<SqlDataSet>(db, "letters", QString(), "rowid");
        box.ItemSource = letters.get();
        box.FieldName = "v";
    }
    // The box is detached before the data set it points at is destroyed.
    void TearDown() override
    {
        box.ItemSource = nullptr;
        letters.reset();
        ListsFixture::TearDown();
    }
    // Returns the box's item texts in their current order.
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        return items;
    }
    std::unique_ptr<SqlDataSet> letters;
    TDBCBox box;
};

// Loading sorts the values and keeps duplicates, and leaves no item current. SelectItem("B", true)
// moves the data set to the first record holding B (n = 3) and emits Clicked once. A missing value
// with false leaves index -1. With true, the box falls back to the current record's value, here
// "C", and the record stays at n = 1.
TEST_F(DBCBoxTest, SortedValuesAndChoice)
{
    box.LoadItems();
    EXPECT_EQ(Items(), (QStringList{"A", "B", "B", "C"}));
    EXPECT_EQ(box.currentIndex(), -1);
    QSignalSpy clicked(&box, &TDBCBox::Clicked);
    box.SelectItem("B", true);
    EXPECT_EQ(letters->FieldValue("n").toInt(), 3); // the first record holding B
    EXPECT_EQ(clicked.count(), 1);
    box.SelectItem("D", false);
    EXPECT_EQ(box.currentIndex(), -1);
    letters->Locate("v", "C");
    box.SelectItem("D", true);
    EXPECT_EQ(box.currentText(), "C"); // the current record's value
    EXPECT_EQ(letters->FieldValue("n").toInt(), 1);
}

// With an empty or unknown field name, or no data set, LoadItems leaves the existing items in
// place. Click is called to show it copes with that state.
TEST_F(DBCBoxTest, WithoutAUsableFieldNothingIsLoaded)
{
    for (const char* field : {"", "colour"}) {
        SCOPED_TRACE(field);
        box.clear();
        box.addItem("kept");
        box.FieldName = field;
        box.LoadItems();
        EXPECT_EQ(Items(), QStringList{"kept"});
        box.Click();
    }
    box.FieldName = "v";
    box.ItemSource = nullptr;
    box.LoadItems();
    EXPECT_EQ(Items(), QStringList{"kept"});
}

// Key trace: Alt+Down while closed passes through unchanged. Alt+Down sent while open and Alt+Up
// are both reset to 0 and the popup stays open. A plain Down passes through. OnKeyDown receives
// the key after that decision, so it sees Down, 0, 0, Down.
TEST_F(DBCBoxTest, AltArrowsOnTheOpenListAreSwallowed)
{
    box.LoadItems();
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QList<int> seen;
    box.OnKeyDown = [&](TDBCBox*, int& key, Qt::KeyboardModifiers) { seen << key; };
    int key = Qt::Key_Down;
    box.KeyDown(key, Qt::AltModifier);
    EXPECT_EQ(key, int(Qt::Key_Down)); // closed: passed on
    box.showPopup();
    // On failure the message shows whether the popup view is visible at all.
    ASSERT_TRUE(box.DroppedDown()) << box.view()->isVisible();
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
    QApplication::sendEvent(&box, &altDown);
    EXPECT_TRUE(box.DroppedDown());
    key = Qt::Key_Up;
    box.KeyDown(key, Qt::AltModifier);
    EXPECT_EQ(key, 0);
    key = Qt::Key_Down;
    box.KeyDown(key, Qt::NoModifier);
    EXPECT_EQ(key, int(Qt::Key_Down));
    box.hidePopup();
    EXPECT_EQ(seen, (QList<int>{Qt::Key_Down, 0, 0, Qt::Key_Down}));
}

// ---------------------------------------------------------------- TDBStrGrid

class DBStrGridTest : public ListsFixture {
protected:
    void TearDown() override
    {
        grid.reset();
        ListsFixture::TearDown();
    }
    // The grid gets one more column than there are fields: column 0 has an empty name and each
    // data column is named by its upper-cased field, so "name=0" gives "NAME". The grid is shown
    // and exposed before loading so that editors and clicks work in the tests.
    TDBStrGrid& Make(const QStringList& fields, const QStringList& readOnly, int sortedCol = 0)
    {
        grid = std::make_unique<TDBStrGrid>();
        grid->setColumnCount(int(fields.size()) + 1);
        QStringList names{""};
        for (const QString& f : fields)
            names << f.section('=', 0, 0).toUpper();
        grid->SetColNames(names);
        grid->SetFieldNames(fields);
        grid->SetReadOnlyCol(readOnly);
        grid->DefaultSortedCol = sortedCol;
        grid->ItemSource = ds.get();
        grid->Loaded();
        grid->resize(600, 300);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        grid->LoadItems();
        return *grid;
    }
    // GetEditText takes the column first and then the row.
    QStringList Row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << grid->GetEditText(c, r);
        return cells;
    }
    // The search starts at row 1 because row 0 holds the column names. It returns -1 when no row
    // has that name.
    int RowOf(const QString& name) const
    {
        for (int r = 1; r < grid->rowCount(); ++r)
            if (grid->GetEditText(1, r) == name)
                return r;
        return -1;
    }
    // Opens the cell's editor and types `text` over its contents.
    QLineEdit* Type(int row, int col, const QString& text)
    {
        grid->setCurrentCell(row, col);
        grid->setFocus();
        grid->editItem(grid->item(row, col));
        // The editor is found through the focus widget; null means editing did not open a line
        // edit.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor)
            return nullptr;
        editor->selectAll();
        editor->insert(text); // as typed: the editor counts it as modified
        return editor;
    }
    // Reads straight from the database, not through the data set, to see what was really stored.
    QVariant Stored(const QString& field, const QString& name)
    {
        return Value(QString("SELECT %1 FROM devices WHERE name = '%2'").arg(field, name));
    }
    std::unique_ptr<TDBStrGrid> grid;
};

// Row 0 is the header, so four records give five rows. Sorting by the first data column puts CP
// first and Zone last. Row 1 is current with the data set on CP.
TEST_F(DBStrGridTest, HeaderRowAndRecordsUnderIt)
{
    auto& g = Make({"name=0", "addr=2"}, {});
    EXPECT_EQ(Row(0), (QStringList{"", "NAME", "ADDR"}));
    EXPECT_EQ(g.rowCount(), 5);
    // Sorted by the first data column after loading.
    EXPECT_EQ(Row(1), (QStringList{"", "CP", "abc"}));
    EXPECT_EQ(Row(4), (QStringList{"", "Zone", "100"}));
    EXPECT_EQ(g.currentRow(), 1);
    EXPECT_EQ(ds->FieldValue("name").toString(), "CP");
}

// readOnly has one entry per grid column, column 0 included, and "0" leaves a column open.
// editable gives the expected CanEdit per grid column.
struct ReadOnlyCase {
    const char* name;
    QStringList readOnly;
    std::vector<bool> editable; // per grid column, each visited in turn
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class DBStrGridReadOnly : public DBStrGridTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// Column 0 is never editable. Even with every entry "0", only name and addr open: kind has a
// display hook and note, stamp and tm are derived, so those stay closed. A list of the wrong
// length closes every column.
TEST_P(DBStrGridReadOnly, OnlyTheOpenColumnsTakeEdits)
{
    ds->SetOnGetText("kind", [](const QVariant& v) { return "[" + v.toString() + "]"; });
    auto& g = Make({"name=0", "addr=2", "kind=0", "note=3", "stamp=1", "tm=4"}, GetParam().readOnly);
    for (int c = 0; c < g.columnCount(); ++c) {
        // CanEdit is checked with a data row current, row 2, not the header row.
        g.setCurrentCell(2, c);
        EXPECT_EQ(g.CanEdit(c), GetParam().editable[size_t(c)]) << "column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DBStrGridReadOnly,
    ::testing::Values(
        ReadOnlyCase{"OnlyAddress", {"1", "1", "0", "1", "1", "1", "1"}, {false, false, true, false, false, false, false}},
        ReadOnlyCase{"AllOpenButDerivedStayClosed", {"0", "0", "0", "0", "0", "0", "0"},
                     {false, true, true, false, false, false, false}},
        ReadOnlyCase{"WrongLineCount", {"0", "0", "0"}, {false, false, false, false, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape puts back "9", leaves the data set in Browse, and moving to the next row stores nothing.
TEST_F(DBStrGridTest, EscapeRestoresAndWritesNothing)
{
    auto& g = Make({"name=0", "addr=2"}, {"1", "0", "0"});
    const int r = RowOf("Keypad 9");
    QLineEdit* editor = Type(r, 2, "55");
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(g.GetEditText(2, r), "9");
    EXPECT_EQ(ds->DataState(), TDataSet::State::Browse);
    g.setCurrentCell(r + 1, 2);
    EXPECT_EQ(Stored("addr", "Keypad 9").toInt(), 9);
}

// Moving within the row keeps "77" only in the edit buffer. Leaving the row stores both the new
// address and the new name. The data set follows to the new row's record.
TEST_F(DBStrGridTest, AnEditIsStoredWhenTheRowChanges)
{
    auto& g = Make({"name=0", "addr=2"}, {"1", "0", "0"});
    const int r = RowOf("Keypad 9");
    ASSERT_TRUE(Type(r, 2, "77"));
    g.setCurrentCell(r, 1); // same row: in the edit buffer only
    EXPECT_EQ(g.GetEditText(2, r), "77");
    EXPECT_EQ(Stored("addr", "Keypad 9").toInt(), 9);
    ASSERT_TRUE(Type(r, 1, "Keypad 9 – Küche ✓"));
    g.setCurrentCell(r + 1, 1);
    EXPECT_EQ(Stored("addr", "Keypad 9 – Küche ✓").toInt(), 77);
    EXPECT_EQ(ds->FieldValue("name").toString(), g.GetEditText(1, r + 1));
}

// "ten" is refused as soon as the cell is left. One error is reported, and the grid cell and the
// list view cell are both restored. List row r-1, column 1 mirrors grid row r, column 2, because
// the grid adds a header row and a leading column.
TEST_F(DBStrGridTest, ARefusedValueIsReportedAndTheCellRestored)
{
    auto& g = Make({"name=0", "addr=2"}, {"1", "0", "0"});
    QSignalSpy errors(&g, &TDBStrGrid::ErrorReported);
    const int r = RowOf("Keypad 10");
    ASSERT_TRUE(Type(r, 2, "ten"));
    g.setCurrentCell(r, 1);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(g.GetEditText(2, r), "10");
    EXPECT_EQ(g.ListView()->CellText(r - 1, 1), "10");
    // A value the database refuses when the record is stored (addr < 1000).
    ASSERT_TRUE(Type(r, 2, "5000"));
    // "5000" passes the cell but the CHECK refuses it when the row changes. That is a second
    // error: the cell shows 10 again, nothing is stored, and the data set ends in Browse on the
    // new row.
    g.setCurrentCell(r + 1, 2);
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(g.GetEditText(2, r), "10");
    EXPECT_EQ(Stored("addr", "Keypad 10").toInt(), 10);
    EXPECT_EQ(ds->DataState(), TDataSet::State::Browse);
    EXPECT_EQ(ds->FieldValue("name").toString(), g.GetEditText(1, r + 1));
}

TEST_F(DBStrGridTest, AnEditGoesToTheRecordOfItsRow)
{
    auto& g = Make({"name=0", "addr=2"}, {"1", "0", "0"});
    const int r = RowOf("Keypad 9");
    g.setCurrentCell(r, 2);
    // The data set is moved elsewhere behind the grid's back while a cell is written.
    ASSERT_TRUE(ds->Locate("name", "Zone"));
    // UpdateDataSet writes to the record of grid row r even though the data set was moved to Zone.
    // Post stores it there and Zone keeps 100.
    ASSERT_TRUE(g.UpdateDataSet(2, r, "42"));
    ASSERT_TRUE(ds->Post());
    EXPECT_EQ(Stored("addr", "Keypad 9").toInt(), 42);
    EXPECT_EQ(Stored("addr", "Zone").toInt(), 100);
}

// Clicking the address header cell in row 0 orders by address: 9, 10, 100, then "abc" as text. A
// second click reverses that. Both times the current row and the data set stay on Zone.
TEST_F(DBStrGridTest, HeaderClicksSortAndKeepTheCurrentRecord)
{
    auto& g = Make({"name=0", "addr=2"}, {"1", "0", "0"});
    g.setCurrentCell(RowOf("Zone"), 1);
    ASSERT_EQ(ds->FieldValue("name").toString(), "Zone");
    const QRect header = g.visualItemRect(g.item(0, 2));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, header.center());
    QStringList names;
    for (int r = 1; r < g.rowCount(); ++r)
        names << g.GetEditText(1, r);
    EXPECT_EQ(names, (QStringList{"Keypad 9", "Keypad 10", "Zone", "CP"}));
    EXPECT_EQ(g.GetEditText(1, g.currentRow()), "Zone");
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(g.GetEditText(1, 1), "CP");
    EXPECT_EQ(g.GetEditText(1, g.currentRow()), "Zone");
    EXPECT_EQ(ds->FieldValue("name").toString(), "Zone");
}

TEST_F(DBStrGridTest, TheDefaultSortedColumnReversesAtTheFirstClick)
{
    // DefaultSortedCol counts data columns from 0, so 1 means addr and Keypad 9 leads. HeaderClick
    // takes a grid column, and 2 is that same column, so the first click reverses it and CP
    // ("abc") leads.
    auto& g = Make({"name=0", "addr=2"}, {}, 1);
    EXPECT_EQ(g.GetEditText(1, 1), "Keypad 9");
    g.HeaderClick(2);
    EXPECT_EQ(g.GetEditText(1, 1), "CP");
}

TEST_F(DBStrGridTest, TheCurrentRowFollowsTheDataSet)
{
    auto& g = Make({"name=0", "addr=2"}, {"1", "0", "0"});
    // Moving the data set alone moves the grid's current row to match.
    ds->Locate("name", "Keypad 9");
    EXPECT_EQ(g.GetEditText(1, g.currentRow()), "Keypad 9");
}

// After all records are deleted and reloaded, only the header row is left. Editing is off and
// UpdateDataSet refuses. Once one record is back, its row fills and editing resumes.
TEST_F(DBStrGridTest, AnEmptyLoadClearsTheRowsAndEditing)
{
    auto& g = Make({"name=0", "addr=2"}, {"1", "0", "0"});
    g.setCurrentCell(1, 2);
    ASSERT_TRUE(g.Editing());
    Exec("DELETE FROM devices");
    ds->Open();
    g.LoadItems();
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_FALSE(g.Editing());
    EXPECT_FALSE(g.UpdateDataSet(2, 1, "1"));
    Add("New", "KP", "5", 0, 0, "", "1");
    ds->Open();
    g.LoadItems();
    EXPECT_EQ(Row(1), (QStringList{"", "New", "5"}));
    EXPECT_TRUE(g.Editing());
}

// The cell's bottom-right inner pixel is taken as the background, and every other pixel as text.
// The text must start at least CellTextMargin from the left and 2 pixels from the top. It must be
// no darker than the disabled text colour, within 2 grey levels to allow for antialiasing.
TEST_F(DBStrGridTest, ADisabledGridDrawsItsTextsGrey)
{
    auto& g = Make({"name=0", "addr=2"}, {});
    g.setEnabled(false);
    const QImage image = g.viewport()->grab().toImage();
    const QRect cell = g.visualItemRect(g.item(1, 1));
    const QColor background = image.pixelColor(cell.right() - 1, cell.bottom() - 1);
    const QColor grey = g.palette().color(QPalette::Disabled, QPalette::Text);
    int left = cell.right(), top = cell.bottom(), darkest = 255;
    for (int y = cell.top(); y < cell.bottom(); ++y)
        for (int x = cell.left(); x < cell.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p == background)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            darkest = std::min(darkest, qGray(p.rgb()));
        }
    ASSERT_LT(left, cell.right()) << "no text drawn";
    EXPECT_GE(left - cell.left(), CellTextMargin);
    EXPECT_GE(top - cell.top(), 2);
    EXPECT_GE(darkest, qGray(grey.rgb()) - 2);
}

} // namespace
