// The SQLite data set against a real in-memory database, checked by
// separate queries.
#include "SqlDataSet.h"
#include "SqlFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace nv::comp;

namespace {

// The devices table has a CHECK on addr, NULLs in stamp and note, and a non-ASCII note. The data
// set is opened over it with rowid passed in, yet rowid is not listed among its fields.
class DataSetTest : public SqlFixture {
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        Exec("CREATE TABLE devices (name TEXT NOT NULL, kind TEXT, addr INTEGER NOT NULL CHECK (addr < 1000), "
             "stamp INTEGER, note TEXT)");
        Exec("INSERT INTO devices VALUES ('Keypad 2', 'KP', 12, 1234567890, NULL)");
        Exec("INSERT INTO devices VALUES ('CP', 'CP', 0, NULL, 'main\nsecond line')");
        Exec("INSERT INTO devices VALUES ('Zone 1', 'ZX', 9, 0, 'Ärger – ≠ ✓')");
        ds = std::make_unique<SqlDataSet>(db, "devices", QString(), "rowid");
        // If Open fails, the data set's own error text is streamed into the failure message.
        ASSERT_TRUE(ds->Open()) << ds->LastError().toStdString();
    }
    void TearDown() override
    {
        ds.reset();
        SqlFixture::TearDown();
    }
    std::unique_ptr<SqlDataSet> ds;
};

// Fields come in table order, HasField ignores case, and type decides IsStringField. Records come
// in insertion order, and Next past the end returns false. A NULL field and an unknown field both
// give an invalid QVariant.
TEST_F(DataSetTest, FieldsRecordsAndNulls)
{
    EXPECT_EQ(ds->FieldNames(), (QStringList{"name", "kind", "addr", "stamp", "note"}));
    EXPECT_TRUE(ds->HasField("Addr"));
    EXPECT_FALSE(ds->HasField("rowid"));
    EXPECT_TRUE(ds->IsStringField("name"));
    EXPECT_FALSE(ds->IsStringField("addr"));
    ASSERT_EQ(ds->RecordCount(), 3);
    QStringList names;
    for (ds->First(); !ds->Eof(); ds->Next())
        names << ds->FieldValue("name").toString();
    EXPECT_EQ(names, (QStringList{"Keypad 2", "CP", "Zone 1"}));
    EXPECT_FALSE(ds->Next());
    ds->First();
    EXPECT_FALSE(ds->FieldValue("note").isValid()); // null
    EXPECT_FALSE(ds->FieldValue("nope").isValid());
    ds->Locate("name", "Zone 1");
    EXPECT_EQ(ds->FieldValue("note").toString(), QString("Ärger – ≠ ✓"));
}

// A failed, case-sensitive Locate leaves the cursor on CP. The bookmark still finds CP after a
// reopen that added a row. Locate returns the first "KP" in order, so Keypad 2 and not the later
// Keypad 1. After CP is deleted, and for an empty bookmark, GotoBookmark fails.
TEST_F(DataSetTest, BookmarksSurviveRequeryAndLocateFindsTheFirstExactMatch)
{
    ASSERT_TRUE(ds->Locate("kind", "CP"));
    const TBookmark cp = ds->GetBookmark();
    EXPECT_FALSE(ds->Locate("kind", "cp")); // exact
    EXPECT_EQ(ds->FieldValue("name").toString(), "CP");
    Exec("INSERT INTO devices VALUES ('Keypad 1', 'KP', 11, NULL, NULL)");
    ds->Close();
    ASSERT_TRUE(ds->Open());
    EXPECT_EQ(ds->RecordCount(), 4);
    ASSERT_TRUE(ds->GotoBookmark(cp));
    EXPECT_EQ(ds->FieldValue("name").toString(), "CP");
    ASSERT_TRUE(ds->Locate("kind", "KP"));
    EXPECT_EQ(ds->FieldValue("name").toString(), "Keypad 2");
    Exec("DELETE FROM devices WHERE name = 'CP'");
    ds->Open();
    EXPECT_FALSE(ds->GotoBookmark(cp));
    EXPECT_FALSE(ds->GotoBookmark(TBookmark()));
}

// Edits stay in the record buffer until the cursor leaves, so the database still holds the old
// name until Next. " 13 " is trimmed and stored with SQLite type integer.
TEST_F(DataSetTest, AnEditIsStoredWhenTheCursorLeavesTheRecord)
{
    ds->First();
    ASSERT_TRUE(ds->Edit());
    ASSERT_TRUE(ds->SetFieldText("name", "Keypad 2 (hall) ✓"));
    ASSERT_TRUE(ds->SetFieldText("addr", " 13 "));
    EXPECT_EQ(ds->FieldValue("name").toString(), "Keypad 2 (hall) ✓"); // the buffer
    EXPECT_EQ(Value("SELECT name FROM devices WHERE rowid = 1").toString(), "Keypad 2");
    ASSERT_TRUE(ds->Next());
    EXPECT_EQ(Value("SELECT name FROM devices WHERE rowid = 1").toString(), "Keypad 2 (hall) ✓");
    EXPECT_EQ(Value("SELECT addr FROM devices WHERE rowid = 1").toLongLong(), 13);
    EXPECT_EQ(Value("SELECT typeof(addr) FROM devices WHERE rowid = 1").toString(), "integer");
    EXPECT_EQ(ds->DataState(), TDataSet::State::Browse);
}

// Each refused text fails SetFieldText and sets LastError: a word for an integer, an empty text
// for the NOT NULL addr, a fraction for an integer, an unknown field. Cancel ends the edit, and
// the stored addr stays 12.
TEST_F(DataSetTest, RefusedValuesLeaveTheStoredRecordAlone)
{
    struct Case {
        const char* field;
        const char* text;
    };
    for (const Case c : {Case{"addr", "twelve"}, Case{"addr", ""}, Case{"stamp", "1.5"}, Case{"none", "1"}}) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        ds->First();
        ASSERT_TRUE(ds->Edit());
        EXPECT_FALSE(ds->SetFieldText(c.field, c.text));
        EXPECT_FALSE(ds->LastError().isEmpty());
        ds->Cancel();
    }
    EXPECT_EQ(Value("SELECT addr FROM devices WHERE rowid = 1").toLongLong(), 12);
    // An empty integer of a nullable field is null.
    ds->Edit();
    // For the nullable stamp column an empty text is accepted and stored as NULL rather than
    // refused.
    ASSERT_TRUE(ds->SetFieldText("stamp", ""));
    ASSERT_TRUE(ds->Post());
    EXPECT_TRUE(Value("SELECT stamp FROM devices WHERE rowid = 1").isNull());
}

// 5000 is a valid integer, so SetFieldText accepts it. Only the CHECK refuses it when Next tries
// to post, so Next fails, the state stays Edit and the cursor stays on the first record. Cancel
// brings back 12, and Next then succeeds without writing.
TEST_F(DataSetTest, AWriteTheDatabaseRefusesKeepsTheCursorOnTheRecord)
{
    ds->First();
    ds->Edit();
    ASSERT_TRUE(ds->SetFieldText("addr", "5000")); // the CHECK refuses it at posting
    EXPECT_FALSE(ds->Next());
    EXPECT_FALSE(ds->LastError().isEmpty());
    EXPECT_EQ(ds->DataState(), TDataSet::State::Edit);
    EXPECT_EQ(ds->FieldValue("name").toString(), "Keypad 2");
    ds->Cancel();
    EXPECT_EQ(ds->FieldValue("addr").toLongLong(), 12);
    EXPECT_TRUE(ds->Next());
    EXPECT_EQ(Value("SELECT addr FROM devices WHERE rowid = 1").toLongLong(), 12);
}

// CursorMoved fires once per real move: locating the record already current emits nothing. Close
// posts the pending edit before the data set goes inactive.
TEST_F(DataSetTest, CloseStoresAPendingEditAndMovesAreSignalled)
{
    QSignalSpy moved(ds.get(), &TDataSet::CursorMoved);
    ds->Locate("name", "Zone 1");
    EXPECT_EQ(moved.count(), 1);
    ds->Locate("name", "Zone 1");
    EXPECT_EQ(moved.count(), 1);
    ds->Edit();
    ds->SetFieldText("kind", "ZN");
    ds->Close();
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(Value("SELECT kind FROM devices WHERE name = 'Zone 1'").toString(), "ZN");
}

// A table name containing a quote and a space still opens. A value that reads like SQL is stored
// verbatim and devices still has its three rows. Opening a missing table fails.
TEST_F(DataSetTest, TableAndFieldNamesAreQuoted)
{
    Exec("CREATE TABLE \"odd \"\"name\" (\"a b\" TEXT)");
    Exec("INSERT INTO \"odd \"\"name\" VALUES ('x')");
    SqlDataSet odd(db, "odd \"name");
    ASSERT_TRUE(odd.Open()) << odd.LastError().toStdString();
    odd.First();
    odd.Edit();
    ASSERT_TRUE(odd.SetFieldText("a b", "y'); DROP TABLE devices; --"));
    ASSERT_TRUE(odd.Post());
    EXPECT_EQ(Value("SELECT \"a b\" FROM \"odd \"\"name\"").toString(), "y'); DROP TABLE devices; --");
    EXPECT_EQ(Value("SELECT count(*) FROM devices").toInt(), 3);
    SqlDataSet none(db, "missing");
    EXPECT_FALSE(none.Open());
}

// Hooks are looked up without regard to case. A field with no hook returns the value's own text.
TEST_F(DataSetTest, DisplayHooks)
{
    EXPECT_FALSE(ds->HasGetText("kind"));
    ds->SetOnGetText("kind", [](const QVariant& v) { return "<" + v.toString() + ">"; });
    EXPECT_TRUE(ds->HasGetText("KIND"));
    EXPECT_EQ(ds->GetText("kind", "CP"), "<CP>");
    EXPECT_EQ(ds->GetText("name", "CP"), "CP");
}

} // namespace

int main(int argc, char** argv)
{
    // A QCoreApplication is enough here: no widgets are created.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
