/*
 * Builds three demo pages for the list and data-aware components, all fed from one in-memory
 * SQLite connection named "demo" that is created and filled on first use. ColListViewTab binds a
 * column list view to a data set over the devices table, and adds a second list that reads a
 * tab-indented file written to the temp folder, shown beside a tree view. DbControlsTab puts a
 * combo box and an editable string grid on a separate data set over the same table. ColGridTab
 * fills a grid by hand. The views and grids call Loaded() after their properties are set and
 * before any LoadItems(), and their header events pass through HeaderHook to the view's
 * ChildControl.
 */
#include "ListsDemo.h"

#include "ColGrid.h"
#include "ColListView.h"
#include "DbControls.h"
#include "SqlDataSet.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace nv::comp::demo {

namespace {

// Packs a date and time in the DOS layout, with seconds left at zero: date bits (year-1980, month,
// day) in the high 16 bits and time bits (hour, minute) in the low 16. For example, Dos(2024, 3,
// 18, 9, 12) gives date 44<<9|3<<5|18 = 22642 and time 9<<11|12<<5 = 18816.
qint64 Dos(int y, int mo, int d, int h, int mi)
{
    return qint64(uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 | uint32_t(h << 11 | mi << 5));
}

// The demo database: the devices of a small panel installation.
QSqlDatabase DemoDatabase()
{
    // Every tab must share this connection, because an SQLite ":memory:" database exists only for
    // the connection that opened it. A second addDatabase would start from an empty database
    // without the devices table.
    if (QSqlDatabase::contains("demo"))
        return QSqlDatabase::database("demo");
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo");
    db.setDatabaseName(":memory:");
    db.open();
    QSqlQuery q(db);
    q.exec("CREATE TABLE devices (name TEXT NOT NULL, kind TEXT, address INTEGER CHECK (address BETWEEN 0 AND 255), "
           "programmed INTEGER, checked INTEGER, note TEXT, active INTEGER)");
    struct Row {
        const char* name;
        const char* kind;
        int address;
        qint64 programmed, checked;
        const char* note;
        int active;
    };
    const Row rows[] = {
        {"Control panel", "CP", 0, Dos(2024, 3, 18, 9, 12), Dos(2024, 3, 18, 9, 40), "Main board\nreplaced in 2021", 1},
        {"Keypad hall", "KP", 9, Dos(2023, 11, 2, 14, 5), Dos(2023, 11, 2, 14, 30), "Front door", 1},
        {"Keypad garage", "KP", 10, Dos(2022, 6, 30, 8, 0), Dos(2022, 6, 30, 8, 20), "Side entrance", 1},
        {"Zone expander 1", "ZX", 20, Dos(2024, 1, 5, 16, 45), Dos(2024, 1, 5, 17, 0), "Ground floor", 1},
        {"Zone expander 2", "ZX", 21, 0, 0, "Upper floor – Obergeschoss", 0},
        {"Bus module", "BM", 100, Dos(2021, 9, 9, 10, 10), Dos(2021, 9, 9, 11, 0), "Communication ✓", 1},
        {"Tastatur Küche", "KP", 11, Dos(2023, 2, 14, 7, 30), Dos(2023, 2, 14, 7, 45), "Ärger mit dem Kabel", 0},
    };
    for (const Row& r : rows) {
        q.prepare("INSERT INTO devices VALUES (?, ?, ?, ?, ?, ?, ?)");
        q.addBindValue(QString::fromUtf8(r.name));
        q.addBindValue(QString::fromUtf8(r.kind));
        q.addBindValue(r.address);
        // A zero timestamp is stored as NULL rather than 0, so the device that was never
        // programmed or checked (Zone expander 2) has empty date fields.
        q.addBindValue(r.programmed ? QVariant(r.programmed) : QVariant());
        q.addBindValue(r.checked ? QVariant(r.checked) : QVariant());
        q.addBindValue(QString::fromUtf8(r.note));
        q.addBindValue(r.active);
        q.exec();
    }
    return db;
}

// The application's part of the list views' header handling: the events
// of a header go to the list's ChildControl, which may drop them.
template <class View>
class HeaderHook : public QObject {
public:
    // Parenting the hook to the view deletes it together with the view.
    explicit HeaderHook(View* view) : QObject(view), view_(view)
    {
        view->header()->viewport()->installEventFilter(this);
        // Without mouse tracking, the header viewport only gets move events while a button is
        // held.
        view->header()->viewport()->setMouseTracking(true);
    }
    // Returning true drops the event before the header sees it, so ChildControl decides what the
    // header itself handles.
    bool eventFilter(QObject* watched, QEvent* event) override { return view_->ChildControl(watched, event); }

private:
    View* view_;
};

// The object name lets the label be found with findChild. Word wrap keeps long record or error
// texts inside the page width.
QLabel* StatusLine(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget* ColListViewTab()
{
    auto* page = new QWidget;
    auto* data = new SqlDataSet(DemoDatabase(), "devices", QString(), "rowid", page);
    data->SetOnGetText("kind", [](const QVariant& v) {
        const QString k = v.toString();
        // Any code other than CP, KP or ZX, including an empty one, shows as "Bus module".
        return k == "CP" ? "Control panel" : k == "KP" ? "Keypad" : k == "ZX" ? "Zone expander" : "Bus module";
    });
    auto* view = new TColListView(page);
    view->setObjectName("DemoColListView");
    view->SetColumns({"Device", "Type", "Address", "Programmed", "Checked", "Note"});
    view->FieldNames = QStringList{"name=0", "kind=0", "address=2", "programmed=1", "checked=4", "note=3"};
    // The filter only narrows the list while Filtered is on, which the check box below switches.
    view->Filter = QStringList{"active=1"};
    view->ItemSource = data;
    view->SetColResize(true);
    view->Loaded();
    view->LoadItems();
    new HeaderHook<TColListView>(view);
    // Sized after LoadItems so that the widths fit the loaded rows, not just the captions.
    for (int c = 0; c < view->columnCount(); ++c)
        view->resizeColumnToContents(c);

    auto* current = StatusLine(page, "DemoCurrentRecord");
    // Follows the data set's cursor rather than the view, so the label shows the record the data
    // set is on after a selection or reload.
    QObject::connect(data, &TDataSet::CursorMoved, page, [data, current] {
        current->setText(QString("Data set on: %1, address %2")
                             .arg(data->FieldValue("name").toString(), data->FieldValue("address").toString()));
    });
    auto* filtered = new QCheckBox("Active devices only", page);
    QObject::connect(filtered, &QCheckBox::toggled, page, [view](bool on) {
        view->Filtered = on;
        // Reloads straight away, so switching Filtered changes the shown rows without waiting for
        // another load.
        view->LoadItems();
    });
    auto* find = new QLineEdit(page);
    find->setPlaceholderText("Select a device by name");
    QObject::connect(find, &QLineEdit::returnPressed, page, [view, find] {
        // Selects by the typed name as a value, then gives focus back to the list so the selection
        // is visible and keyboard navigation continues there.
        view->SelectItem(QVariant(find->text()));
        view->setFocus();
    });

    // The same kind of list from a tab-indented file, through a tree view.
    auto* tree = new QTreeWidget(page);
    tree->setHeaderHidden(true);
    const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath("norvane-demo-tree.txt");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        // Each numbered line starts a record, and its tab-indented lines are that record's values
        // in column order Event, When, By. The times are written as packed DOS numbers. If the
        // file cannot be opened it is not written, and the list loads whatever the path holds.
        out.write(QString("Event log\n1\n\tArmed\n\t%1\n\tUser 3\n2\n\tDisarmed\n\t%2\n\tUser 1\n3\n\tTamper\n\t%3\n\tZone 12\n")
                      .arg(Dos(2024, 3, 18, 21, 30))
                      .arg(Dos(2024, 3, 19, 6, 45))
                      .arg(Dos(2024, 3, 18, 23, 2))
                      .toUtf8());
        out.close();
    }
    auto* events = new TColListViewTxt(page);
    events->setObjectName("DemoColListViewTxt");
    events->SetColumns({"Event", "When", "By"});
    events->FieldNames = QStringList{"0=0", "1=1", "2=0"};
    events->TreeView = tree;
    events->TreeViewFile = file;
    events->ShowSeconds = true;
    events->Loaded();
    events->LoadItems();
    // Acts as a click on column 1 (When), done after the items are loaded.
    events->ColClick(1);
    // TColListViewTxt is hooked through the TColListView instantiation, so its header uses the
    // same ChildControl path.
    new HeaderHook<TColListView>(events);
    for (int c = 0; c < events->columnCount(); ++c)
        events->resizeColumnToContents(c);

    auto* lay = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(filtered);
    top->addWidget(find);
    lay->addLayout(top);
    lay->addWidget(view, 3);
    lay->addWidget(current);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(events, 3);
    bottom->addWidget(tree, 1);
    lay->addLayout(bottom, 2);
    return page;
}

QWidget* DbControlsTab()
{
    auto* page = new QWidget;
    auto* data = new SqlDataSet(DemoDatabase(), "devices", QString(), "rowid", page);
    // Opened here because the combo box and grid load from the data set directly, and
    // box->SelectItem below reads the current record.
    data->Open();
    auto* box = new TDBCBox(page);
    box->setObjectName("DemoDBCBox");
    box->ItemSource = data;
    box->FieldName = "name";
    box->LoadItems();

    auto* grid = new TDBStrGrid(page);
    grid->setObjectName("DemoDBStrGrid");
    grid->setColumnCount(6);
    grid->SetColNames({"", "Device", "Address", "Programmed", "Note", "Active"});
    // Column 0 is a narrow unbound column with an empty caption, so the five field entries map to
    // columns 1 to 5.
    grid->SetFieldNames({"name=0", "address=2", "programmed=1", "note=3", "active=2"});
    grid->SetReadOnlyCol({"1", "0", "0", "0", "0", "0"}); // Programmed and Note are derived: read-only anyway
    grid->ItemSource = data;
    grid->Loaded();
    grid->LoadItems();
    // Puts the combo box on the record the data set is on after loading, so both controls start on
    // the same device.
    box->SelectItem(data->FieldValue("name"), false);
    grid->setColumnWidth(0, 14);
    grid->setColumnWidth(1, 150);
    grid->setColumnWidth(3, 120);
    grid->setColumnWidth(4, 160);

    auto* error = StatusLine(page, "DemoGridError");
    // Records the grid refuses to store, for example an address outside the table's CHECK range 0
    // to 255, show up here instead of disappearing silently.
    QObject::connect(grid, &TDBStrGrid::ErrorReported, page, [error](const QString& text) {
        error->setText("Not stored: " + text);
    });
    auto* enabled = new QCheckBox("Enabled", page);
    enabled->setChecked(true);
    QObject::connect(enabled, &QCheckBox::toggled, grid, &QWidget::setEnabled);
    auto* reload = new QPushButton("Reload", page);
    // Reloads the grid before the box, so both show the rows as currently stored in the shared
    // database.
    QObject::connect(reload, &QPushButton::clicked, page, [grid, box] {
        grid->LoadItems();
        box->LoadItems();
    });
    auto* lay = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Go to device:", page));
    top->addWidget(box, 1);
    top->addWidget(enabled);
    top->addWidget(reload);
    lay->addLayout(top);
    lay->addWidget(grid, 1);
    lay->addWidget(new QLabel("Double-click a cell to edit it, Escape to undo; the record is stored when "
                              "the row changes. Click a header cell to sort.", page));
    lay->addWidget(error);
    return page;
}

QWidget* ColGridTab()
{
    auto* page = new QWidget;
    auto* grid = new TColGrid(page);
    grid->setObjectName("DemoColGrid");
    grid->setHeaderLabels({"Device", "Current version", "Target version"});
    grid->Loaded();
    new HeaderHook<TColGrid>(grid);
    const char* rows[][3] = {
        {"CP", "CP0512-04", "CP0514-01"},     {"Keypad 1", "KP0201-07", "KP0203-00"},
        {"Keypad 2", "KP0201-07", "KP0203-00"}, {"Zone expander", "ZX0110-02", "ZX0110-02"},
        {"Bus module", "BM0300-11", "BM0301-00"},
    };
    for (const auto& r : rows) {
        QStringList cells{r[0], r[1], r[2]};
        // Rows carry no data value (a null QVariant), because this grid has no data set behind it.
        grid->AddRow(cells, QVariant());
    }
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, 160);
    auto* relabel = new QPushButton("Relabel in German", page);
    QObject::connect(relabel, &QPushButton::clicked, page, [grid] {
        // Replaces only the captions; the rows and column widths stay as they are.
        grid->SetColCap({"Gerät", "Aktuelle Version", "Zielversion"});
    });
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(grid, 1);
    lay->addWidget(relabel);
    return page;
}

} // namespace nv::comp::demo
