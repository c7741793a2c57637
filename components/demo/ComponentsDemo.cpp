// The component package's demo: one tab per component. Run it as it is, or
// with --screenshots DIR to save a picture of each tab and quit (under
// xvfb-run on a machine without a display).
#include "ClientSocket.h"
#include "HintWin.h"
#include "ListsDemo.h"
#include "ParEdit.h"
#include "ParamDescriptor.h"
#include "ParamGrid.h"
#include "PosMessage.h"
#include "QtPrompts.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <memory>

using namespace nv::comp;

namespace {

// The application's own hook: every event goes past the hint window.
class HintFilter : public QObject {
public:
    using QObject::QObject;
    // Returning false lets every event go on to its target; the hint window only watches, and only
    // while HintWin is set.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (HintWin)
            HintWin->ProcMsg(watched, event);
        return false;
    }
};

// Routes a widget's mouse moves to one of the hint window's handlers.
class MoveHook : public QObject {
public:
    using Handler = void (THintWin::*)(QObject*, Qt::KeyboardModifiers, int, int);
    // sender_ is the control passed to the handler, which can differ from the watched object: for
    // the list, tree and grid the viewport is watched, but the view itself is passed.
    MoveHook(QObject* sender, Handler handler, QObject* parent) : QObject(parent), sender_(sender), handler_(handler) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The position is relative to the watched widget and truncated to int; the event still
        // goes on.
        if (event->type() == QEvent::MouseMove && HintWin) {
            auto* me = static_cast<QMouseEvent*>(event);
            (HintWin->*handler_)(sender_, me->modifiers(), int(me->position().x()), int(me->position().y()));
        }
        return false;
    }

private:
    QObject* sender_;
    Handler handler_;
};

void Hook(QWidget* watched, QObject* sender, MoveHook::Handler handler)
{
    // Mouse tracking sends moves with no button pressed; the hook is parented to the watched
    // widget, so the two are destroyed together.
    watched->setMouseTracking(true);
    watched->installEventFilter(new MoveHook(sender, handler, watched));
}

// A small parameter block: a name, a code, two flags in one byte, a level.
struct DemoBlock {
    TDataInfo info;
    TParameter name, code, flags, level;
    DemoBlock()
    {
        // The parameters' Address values index into these 12 bytes: Code at 8, Flag at 10 and
        // Level at 11.
        info.AttachData({'N', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0x2B, 0x1A, 0x05, 0x07});
        name.ParamName = "Name";
        name.MaxLength = 8;
        code.ParamName = "Code";
        code.DataType = dtMBInt;
        code.MaxLength = 4;
        code.Address = 8;
        flags.ParamName = "Flag";
        flags.DataType = dtInteger;
        flags.BoolinMask = "1";
        flags.ItemCount = 2;
        flags.Address = 10;
        flags.LookUpList = {"Off=0", "On=1"};
        level.ParamName = "Level";
        level.DataType = dtInteger;
        level.Increment = 5;
        level.MinValue = 10;
        level.Address = 11;
        // All four parameters read and write through the one TDataInfo, so a write through any of
        // them shows in the shared byte dump.
        for (TParameter* p : {&name, &code, &flags, &level})
            p->DataInfo = &info;
    }
};

QWidget* DescriptorTab(DemoBlock& block)
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* table = new QTableWidget(0, 4, page);
    table->setObjectName("DescriptorTable");
    table->setHorizontalHeaderLabels({"Parameter", "Item", "Text", "Bytes"});
    table->horizontalHeader()->setStretchLastSection(true);
    auto* dump = new QLabel(page);
    dump->setObjectName("BlockBytes");
    // Rebuilds the whole table and the dump from the block on each call; the block is captured by
    // reference, so it must outlive every call.
    auto refresh = [table, dump, &block] {
        table->setRowCount(0);
        for (TParameter* p : {&block.name, &block.code, &block.flags, &block.level})
            for (int i = 1; i <= p->ItemCount; ++i) {
                std::string text;
                const ParamStatus s = p->UpdValues(text, i, 'R');
                const int row = table->rowCount();
                table->insertRow(row);
                table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(p->ParamName)));
                table->setItem(row, 1, new QTableWidgetItem(QString::number(i)));
                table->setItem(row, 2, new QTableWidgetItem(s == ParamStatus::Ok ? QString::fromStdString(text)
                                                                                 : ParamStatusText(s)));
                std::string mask;
                // The mask GetAddress fills is not shown, only the address and the byte length.
                table->setItem(row, 3, new QTableWidgetItem(QString("address %1, %2 byte(s)")
                                                                .arg(p->GetAddress(i, mask))
                                                                .arg(p->GetByteLength())));
            }
        QString hex;
        // Each byte is shown as two upper-case hex digits; "(modified)" appears once a write sets
        // Modified.
        for (uint8_t b : *block.info.Data())
            hex += QString("%1 ").arg(b, 2, 16, QChar('0')).toUpper();
        dump->setText("Block: " + hex + (block.info.Modified ? "  (modified)" : ""));
    };
    auto* row = new QHBoxLayout;
    auto* which = new QSpinBox(page);
    // 0 to 3 select name, code, flags or level, in the order of the write handler's array.
    which->setRange(0, 3);
    which->setPrefix("parameter ");
    auto* item = new QSpinBox(page);
    item->setRange(1, 2);
    item->setPrefix("item ");
    auto* value = new QLineEdit(page);
    value->setObjectName("WriteText");
    value->setPlaceholderText("text to write");
    auto* write = new QPushButton("Write", page);
    auto* status = new QLabel(page);
    row->addWidget(which);
    row->addWidget(item);
    row->addWidget(value);
    row->addWidget(write);
    row->addWidget(status, 1);
    // Widgets are captured by copy and the block by reference; the chosen item is written with
    // 'W', its status is shown, and the table is rebuilt.
    QObject::connect(write, &QPushButton::clicked, page, [=, &block] {
        TParameter* ps[] = {&block.name, &block.code, &block.flags, &block.level};
        TParameter* p = ps[which->value()];
        std::string text = value->text().toStdString();
        if (!p->GetLookUpList().empty()) {
            int v = -1;
            p->LookUpIndex = -1;
            for (size_t i = 0; i < p->GetLookUpList().size(); ++i)
                if (p->GetLookUpName(int(i)) == text)
                    p->LookUpIndex = int(i);
            (void)v;
        }
        status->setText(ParamStatusText(p->UpdValues(text, item->value(), 'W')));
        refresh();
    });
    lay->addWidget(table);
    lay->addLayout(row);
    lay->addWidget(dump);
    refresh();
    return page;
}

// A block of panel parameters for the editors and the grid.
struct PanelBlock {
    TDataInfo info;
    TParameter delay, account, mode, chime, codes, zones, alarm, zoneName;
    PanelBlock()
    {
        // 64 zero bytes, filled as the comments show; each parameter's Address picks its place.
        std::vector<uint8_t> bytes(64, 0);
        bytes[0] = 30;                              // entry delay
        bytes[1] = 0x34; bytes[2] = 0x12;           // account 1234
        bytes[3] = 1;                               // mode
        bytes[4] = 1;                               // chime
        // Eight event codes of up to 3 characters each, stored from byte 8 at a stride of 3
        // (codes.ItemOffset): code 2, "130", fills bytes 11 to 13, and empty entries stay zero.
        const char* initial[] = {"12", "130", "", "4", "", "", "", ""};
        for (int i = 0; i < 8; ++i)
            for (int k = 0; initial[i][k]; ++k)
                bytes[size_t(8 + i * 3 + k)] = uint8_t(initial[i][k]);
        // Zones 1 to 8 fill bytes 32 to 39, one byte each, matching zones.ItemOffset 1.
        for (int i = 0; i < 8; ++i)
            bytes[size_t(32 + i)] = uint8_t(i + 1);  // zones
        bytes[40] = 0b10100101;                     // alarm bits
        info.AttachData(bytes);
        delay.ParamName = "Entry delay";
        delay.DataType = dtInteger;
        delay.MinValue = 0;
        delay.MaxValue = 255;
        account.ParamName = "Account";
        account.DataType = dtMBInt;
        account.MaxLength = 4;
        account.Address = 1;
        account.Range = {"[0-9],[A-F]"};
        account.MinLength = 4;
        mode.ParamName = "Arming mode";
        mode.DataType = dtInteger;
        mode.Address = 3;
        mode.LookUpList = {"Away=0", "Stay=1", "Night=2", "Instant stay with delayed entry=3"};
        chime.ParamName = "Door chime";
        chime.DataType = dtCheckBox;
        chime.Address = 4;
        chime.LookUpList = {"Off=0", "On=1"};
        codes.ParamName = "Event code";
        codes.MaxLength = 3;
        codes.Address = 8;
        codes.ItemOffset = 3;
        codes.ItemCount = 8;
        codes.Range = {"[0-9]"};
        zones.ParamName = "Zone";
        zones.DataType = dtInteger;
        zones.MaxValue = 32;
        zones.Address = 32;
        zones.ItemOffset = 1;
        zones.ItemCount = 8;
        alarm.ParamName = "Alarm";
        alarm.DataType = dtCheckBox;
        alarm.BoolinMask = "1";
        alarm.Address = 40;
        alarm.ItemCount = 8;
        alarm.LookUpList = {"No=0", "Yes=1"};
        zoneName.ParamName = "Zone name";
        zoneName.MaxLength = 12;
        zoneName.Address = 48;
        for (TParameter* p : {&delay, &account, &mode, &chime, &codes, &zones, &alarm, &zoneName})
            p->DataInfo = &info;
        // NextColParam chains codes to zones and zones to alarm, the columns that GridTab's grid
        // shows after the codes.
        codes.NextColParam = &zones;
        zones.NextColParam = &alarm;
        TParameter* name = &zoneName;
        std::string text = "Kitchen door";
        // Writes the zone name as item 1, then clears Modified, so the block starts unmodified
        // with the name at byte 48.
        name->UpdValues(text, 1, 'W');
        info.Modified = false;
    }
};

QWidget* EditorTab(PanelBlock& block)
{
    auto* page = new QWidget;
    page->setObjectName("EditorPage");
    struct Row { TParameter* p; const char* name; int width; };
    const Row rows[] = {{&block.delay, "EditDelay", 60},   {&block.account, "EditAccount", 60},
                        {&block.mode, "EditMode", 120},    {&block.chime, "EditChime", 20},
                        {&block.zoneName, "EditZoneName", 70}};
    // Each editor sits 30 pixels below the one before, starting at y 16; afterwards y lies just
    // below the last row.
    int y = 16;
    for (const Row& r : rows) {
        auto* e = new TParEdit(page);
        e->setObjectName(r.name);
        e->Parameter = r.p;
        e->Ctl3D = true;
        e->setGeometry(140, y, r.width, 22);
        e->LabelPosition = 16;
        // Each editor gets its Parameter before Loaded and SetText are called.
        e->Loaded();
        e->SetText();
        y += 30;
    }
    auto* head = new QLabel("Event codes (AutoGenerate, duplicates refused):", page);
    head->setGeometry(300, 16, 300, 20);
    auto* codes = new TParEdit(page);
    codes->setObjectName("EditCodes");
    codes->Parameter = &block.codes;
    codes->DifferIndex = 'e';
    codes->AutoGenerate = true;
    codes->LabelPosition = 300;
    codes->setGeometry(420, 40, 60, 22);
    codes->Loaded();
    codes->SetText();
    // The generated editors exist only after Loaded, so their DifferIndex is set here; null
    // entries are skipped.
    for (auto& g : codes->Generated)
        if (g)
            g->DifferIndex = 'e';
    // Below everything else, the generated event codes and their labels
    // included, which reach further down than the rows on the left.
    int bottom = y;
    // Only direct children are measured, and the note is not yet among them, so it is placed 10
    // pixels under the lowest one.
    for (const QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    auto* note = new QLabel("Leave a field to write it; wrong values get a message and keep the focus.", page);
    note->setGeometry(16, bottom + 10, 700, 20);
    return page;
}

QWidget* GridTab(PanelBlock& block)
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* grid = new TParamGrid(page);
    grid->setObjectName("ParamGrid");
    grid->Parameter = &block.codes;
    grid->setFixedSize(320, 214);
    grid->PEditor->DifferIndex = 'e';
    lay->addWidget(new QLabel("Event codes, zones and alarm bits; row 4's zone is disabled, row 2's code marked:", page));
    lay->addWidget(grid);
    lay->addStretch();
    // Runs on a later turn of the event loop, not while the tab is built; the grid is the context,
    // so the call is dropped if the grid is destroyed first.
    QTimer::singleShot(0, grid, [grid] {
        grid->Loaded();
        // Column comes before row, going by the label above: column 2 of row 4 is that row's zone,
        // and column 1 of row 2 is its code.
        grid->CellSetEnabled(2, 4, false, true);
        grid->CellSetMarked(1, 2, true, true);
        grid->SetText();
        grid->CellSetMarked(1, 2, true, true); // SetText clears marks outside mark mode
    });
    return page;
}

QWidget* HintTab()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* label = new QLabel("A label whose caption is far too long for it: Alarm && Zone texts", page);
    label->setObjectName("HintLabel");
    label->setFixedWidth(220);
    // The label is both watched and passed, since it has no viewport.
    Hook(label, label, &THintWin::LblMouseMove);
    auto* list = new QListWidget(page);
    list->setObjectName("HintListBox");
    list->setFixedSize(220, 90);
    list->addItems({"Short", "Keypad 3, kitchen door, second floor east wing", "Zone expander 2, garage"});
    // For views the viewport is hooked, since the mouse moves arrive there, while the view itself
    // goes to the handler.
    Hook(list->viewport(), list, &THintWin::ListBoxMouseMove);
    auto* tree = new QTreeWidget(page);
    tree->setObjectName("HintColListView");
    tree->setRootIsDecorated(false);
    tree->setColumnCount(2);
    tree->setHeaderLabels({"Device", "Firmware version and build"});
    tree->header()->resizeSection(0, 90);
    tree->header()->resizeSection(1, 110);
    tree->setFixedSize(220, 100);
    new QTreeWidgetItem(tree, {"Control panel main board", "CP0512S1 build 0042"});
    new QTreeWidgetItem(tree, {"GSM", "GS0300"});
    Hook(tree->viewport(), tree, &THintWin::ColLViewMouseMove);
    auto* grid = new QTableWidget(3, 2, page);
    grid->setObjectName("HintStringGrid");
    grid->setFixedSize(220, 110);
    // With word wrap off, the long first cell is cut and gives the hint something to show.
    grid->setWordWrap(false);
    grid->setItem(0, 0, new QTableWidgetItem("Entry delay of the front door"));
    grid->setItem(0, 1, new QTableWidgetItem("30 s"));
    grid->setItem(1, 0, new QTableWidgetItem("Exit"));
    Hook(grid->viewport(), grid, &THintWin::StringGridMouseMove);
    lay->addWidget(new QLabel("Move the mouse over the cut texts:", page));
    lay->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(list);
    row->addWidget(tree);
    row->addWidget(grid);
    row->addStretch();
    lay->addLayout(row);
    lay->addStretch();
    return page;
}

QWidget* MessageTab()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* answer = new QLabel("Answer: -", page);
    answer->setObjectName("MessageAnswer");
    struct B { const char* caption; unsigned flags; };
    const B buttons[] = {{"MB_OK | MB_ICONINFORMATION", MB_OK | MB_ICONINFORMATION},
                         {"MB_OKCANCEL | MB_ICONEXCLAMATION", MB_OKCANCEL | MB_ICONEXCLAMATION},
                         {"MB_YESNO | MB_ICONQUESTION", MB_YESNO | MB_ICONQUESTION},
                         {"MB_YESNOCANCEL | MB_ICONHAND", MB_YESNOCANCEL | MB_ICONHAND},
                         {"MB_RETRYCANCEL (shown with OK)", MB_RETRYCANCEL}};
    for (const B& b : buttons) {
        auto* btn = new QPushButton(b.caption, page);
        const unsigned flags = b.flags;
        // The caption is copied into a QString because b belongs to an array that ends with this
        // function.
        QObject::connect(btn, &QPushButton::clicked, page, [answer, flags, caption = QString(b.caption)] {
            const int r = PosMessageBox("PosMessageBox with " + caption, flags);
            // Shows the number PosMessageBox returned for the pressed button.
            answer->setText(QString("Answer: %1").arg(r));
        });
        lay->addWidget(btn);
    }
    lay->addWidget(answer);
    lay->addStretch();
    return page;
}

QWidget* SocketTab(TClSock* sock)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    auto* host = new QLineEdit("127.0.0.1", page);
    auto* port = new QSpinBox(page);
    port->setRange(1, 65535);
    port->setValue(7000);
    auto* timeout = new QSpinBox(page);
    timeout->setRange(100, 600000);
    timeout->setValue(5000);
    timeout->setSuffix(" ms");
    auto* request = new QLineEdit("STATUS", page);
    auto* send = new QPushButton("GetRequest", page);
    auto* cancel = new QPushButton("Cancel", page);
    auto* reply = new QPlainTextEdit(page);
    reply->setObjectName("SocketReply");
    reply->setReadOnly(true);
    reply->setPlainText("Try: python3 tests/components/sock_peer.py answer  (it prints the port)");
    form->addRow("Host", host);
    form->addRow("Port", port);
    form->addRow("RequestTimeOut", timeout);
    form->addRow("Request", request);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    form->addRow("Result", reply);
    QObject::connect(send, &QPushButton::clicked, page, [=] {
        // Each click closes the socket, applies the fields and opens it again before the request,
        // so a changed host or port takes effect on the next send.
        sock->Close();
        sock->Host = host->text();
        sock->Port = quint16(port->value());
        sock->RequestTimeOut = timeout->value();
        sock->Open();
        const bool ok = sock->GetRequest(request->text().toStdString());
        // The result shows the return value, LastError and Result together.
        reply->setPlainText(QString("%1 (%2)\n%3")
                                .arg(ok ? "true" : "false")
                                .arg(QString::fromStdString(sock->LastError()))
                                .arg(QString::fromStdString(sock->Result())));
    });
    // Only sets the socket's Cancel flag; nothing else is done here.
    QObject::connect(cancel, &QPushButton::clicked, page, [sock] { sock->Cancel = true; });
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Norvane components");
    QString shots;
    const QStringList args = app.arguments();
    // --screenshots takes the next argument as the folder; given as the last argument, it is
    // ignored.
    if (const qsizetype i = args.indexOf("--screenshots"); i >= 0 && i + 1 < args.size())
        shots = args[i + 1];

    QWidget window;
    window.setObjectName("ComponentsDemo");
    window.setWindowTitle("Norvane components");
    window.resize(760, 480);
    // The package globals point at objects on main's stack, so HintWin and PackagePrompts are
    // cleared again before main returns.
    MainForm = &window;
    nv::QtPrompts prompts;
    prompts.SetParent(&window);
    PackagePrompts = &prompts;
    THintWin hint;
    HintWin = &hint;
    HintFilter filter;
    // The filter is installed on the application, so it sees the events of every widget.
    app.installEventFilter(&filter);

    // These objects live until main returns, and the tab builders keep references or pointers to
    // them.
    DemoBlock block;
    PanelBlock panel;
    TClSock sock;
    auto* tabs = new QTabWidget(&window);
    tabs->setObjectName("DemoTabs");
    tabs->addTab(DescriptorTab(block), "Parameter descriptor");
    tabs->addTab(HintTab(), "Hint window");
    tabs->addTab(MessageTab(), "Message box");
    tabs->addTab(EditorTab(panel), "Parameter editor");
    tabs->addTab(GridTab(panel), "Parameter grid");
    tabs->addTab(SocketTab(&sock), "Client socket");
    tabs->addTab(demo::ColListViewTab(), "Column list view");
    tabs->addTab(demo::DbControlsTab(), "Data-bound grid");
    tabs->addTab(demo::ColGridTab(), "List-view grid");
    auto* lay = new QVBoxLayout(&window);
    lay->addWidget(tabs);
    window.show();

    if (!shots.isEmpty()) {
        // 300 ms after the window is shown, each tab in turn is made current, repainted by
        // processEvents and grabbed as demo-<index>.png.
        QTimer::singleShot(300, [&] {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                window.grab().save(QString("%1/demo-%2.png").arg(shots).arg(i));
            }
            // The drop list of the look-up editor, open.
            tabs->setCurrentIndex(3);
            QApplication::processEvents();
            if (auto* mode = window.findChild<TParEdit*>("EditMode")) {
                window.activateWindow();
                mode->setFocus();
                mode->ViewCombo();
                QApplication::processEvents();
                // The whole screen is grabbed, since the drop list is a window of its own outside
                // the main window.
                window.screen()->grabWindow(0).save(QString("%1/demo-droplist.png").arg(shots));
                mode->CloseCombo();
            }
            // The grid with its editor over the current cell.
            tabs->setCurrentIndex(4);
            QApplication::processEvents();
            if (auto* grid = window.findChild<TParamGrid*>("ParamGrid")) {
                grid->setFocus();
                grid->SelectCell(1, 3);
                QApplication::processEvents();
                window.grab().save(QString("%1/demo-grid-editing.png").arg(shots));
            }
            // A positioned message box, centred on the window; the timer
            // takes its picture and answers it.
            tabs->setCurrentIndex(2);
            QApplication::processEvents();
            // PosMessageBox below is modal and does not return until its box closes, so the
            // picture and the closing are scheduled first; they run 500 ms later from inside the
            // box's own loop.
            QTimer::singleShot(500, [&] {
                window.screen()->grabWindow(0).save(QString("%1/demo-message.png").arg(shots));
                if (QWidget* box = QApplication::activeModalWidget())
                    box->close();
            });
            PosMessageBox("Code \"12\" already exists. Enter a different code.", MB_YESNO | MB_ICONQUESTION);
            // The hint over the cut label.
            tabs->setCurrentIndex(1);
            QApplication::processEvents();
            if (auto* label = window.findChild<QLabel*>("HintLabel")) {
                window.activateWindow();
                // The cursor is placed over the label and the handler is called directly, without
                // waiting for a real mouse move.
                QCursor::setPos(label->mapToGlobal(QPoint(10, 5)));
                hint.LblMouseMove(label, Qt::NoModifier, 10, 5);
                QApplication::processEvents();
                QPixmap both = window.screen()->grabWindow(0);
                both.save(QString("%1/demo-hint.png").arg(shots));
            }
            // HintWin is cleared before quitting, so later events reach neither filter's hint
            // calls.
            HintWin = nullptr;
            app.quit();
        });
    }
    const int rc = app.exec();
    HintWin = nullptr;
    PackagePrompts = nullptr;
    return rc;
}
