// The hint window's rules and the positioned message box, offscreen.
#include "HintWin.h"
#include "ParamDescriptor.h"
#include "PosMessage.h"
#include "ScriptedPrompts.h"

#include <QApplication>
#include <QImage>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace nv::comp;

namespace {

// What the application does: every event goes past the hint window.
class HintFilter : public QObject {
public:
    // Hands every event in the application to the global hint window whenever one is set. It then
    // returns false, so the event still reaches its target. Key presses and mouse moves sent by
    // QTest therefore reach both the form and the hint window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (HintWin)
            HintWin->ProcMsg(watched, event);
        return false;
    }
};

// Each test gets a 300x200 form at (100,100) holding a 120x20 label at (10,10). The form is shown
// and made active before the hint window is created. The hint window and the form are then
// published through the globals HintWin and MainForm, and the filter is installed last, so no
// event is forwarded before the globals are set.
class HintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<QWidget>();
        form->setObjectName("Form1");
        form->setGeometry(100, 100, 300, 200);
        label = new QLabel(form.get());
        label->setGeometry(10, 10, 120, 20);
        form->show();
        ActivateForm(form.get());
        hint = std::make_unique<THintWin>();
        HintWin = hint.get();
        MainForm = form.get();
        qApp->installEventFilter(&filter);
    }
    void TearDown() override
    {
        // The filter is removed and the globals are cleared here because the hint and form members
        // are destroyed only after TearDown returns. Without this, the filter could hand events to
        // a destroyed hint window through the global.
        qApp->removeEventFilter(&filter);
        HintWin = nullptr;
        MainForm = nullptr;
    }
    static void ActivateForm(QWidget* w)
    {
        // Both calls are made, and the helper then waits until the window really is active,
        // because the hint tests depend on which form is active.
        w->activateWindow();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Only the global cursor is moved, to the point given in the widget's own coordinates; no
    // mouse event is sent.
    void MouseOver(QWidget* w, QPoint p = {5, 5}) { QCursor::setPos(w->mapToGlobal(p)); }
    // The width the hint code compares against the room it is given: the text's advance in the
    // form's font.
    int TextWidth(const QString& t) { return QFontMetrics(form->font()).horizontalAdvance(t); }

    HintFilter filter;
    std::unique_ptr<QWidget> form;
    QLabel* label = nullptr;
    std::unique_ptr<THintWin> hint;
};

// A hint appears only when the text is strictly wider than the room. Room equal to the text width
// returns false and sets no caption; one pixel less shows it. With offsets (0,0) the hint sits at
// the label's global origin.
TEST_F(HintTest, RoomThatExactlyFitsShowsNoHint)
{
    const QString text = "Zone 12 front door";
    MouseOver(label);
    EXPECT_FALSE(hint->ShowHintWin(label, 0, 0, text, TextWidth(text)));
    EXPECT_TRUE(hint->Caption().isEmpty());
    EXPECT_TRUE(hint->ShowHintWin(label, 0, 0, text, TextWidth(text) - 1));
    EXPECT_EQ(hint->Caption(), text);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->HintedControl.data(), label);
    EXPECT_EQ(hint->pos(), label->mapToGlobal(QPoint(0, 0)));
}

TEST_F(HintTest, KeyHeldShowsNothingUntilReleased)
{
    label->setText("A caption much too long for the label");
    MouseOver(label);
    // The press goes through the application filter, so the hint window sees the key as held while
    // the move is handled.
    QTest::keyPress(form.get(), Qt::Key_A);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    EXPECT_FALSE(hint->isVisible());
    QTest::keyRelease(form.get(), Qt::Key_A);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    EXPECT_TRUE(hint->isVisible());
    // A key going down hides a shown hint.
    QTest::keyPress(form.get(), Qt::Key_B);
    EXPECT_FALSE(hint->isVisible());
    QTest::keyRelease(form.get(), Qt::Key_B);
}

TEST_F(HintTest, DoubledAmpersandsShowAsOne)
{
    // Going by the expected caption, both the doubled and the quadrupled ampersands come out as a
    // single one in the hint.
    label->setText("Fire && Smoke &&&& more text that is cut off");
    MouseOver(label);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    EXPECT_EQ(hint->Caption(), "Fire & Smoke & more text that is cut off");
}

TEST_F(HintTest, HintNearTheScreensBottomEdgeIsNotShown)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    label->setText("A caption much too long for the label");
    MouseOver(label);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    ASSERT_TRUE(hint->isVisible());
    // bottom() + 1 is taken as the hint's height for this caption, given the full screen width as
    // room.
    const int h = hint->CalcHintRect(screen.width(), hint->Caption()).bottom() + 1;
    // The hint's bottom would come within 4 pixels of the screen's edge.
    form->move(form->x(), screen.height() - 4 - h + 1 - label->mapTo(form.get(), QPoint(-2, -2)).y() -
                              (form->geometry().y() - form->frameGeometry().y()));
    // Lets the move take effect before the cursor and the label are mapped to global coordinates
    // again.
    QApplication::processEvents();
    MouseOver(label);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    EXPECT_FALSE(hint->isVisible()) << "and the previous hint is hidden";
    // One pixel higher it fits.
    form->move(form->x(), form->y() - 1);
    QApplication::processEvents();
    MouseOver(label);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(HintTest, ControlOnAnInactiveFormShowsNoHint)
{
    // A second window is made active, so the label's form is no longer the active one when the
    // move arrives.
    QWidget other;
    other.setObjectName("Other");
    other.setGeometry(500, 100, 200, 100);
    other.show();
    ActivateForm(&other);
    label->setText("A caption much too long for the label");
    MouseOver(label);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(HintTest, TwoMovesActivateOnce)
{
    label->setText("A caption much too long for the label");
    MouseOver(label);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    hint->LblMouseMove(label, Qt::NoModifier, 6, 5);
    EXPECT_TRUE(hint->isVisible());
    // A second move over the same control keeps the shown hint and does not count another
    // activation.
    EXPECT_EQ(hint->Activations(), 1);
}

TEST_F(HintTest, MouseLeavingTheControlHidesTheHint)
{
    label->setText("A caption much too long for the label");
    MouseOver(label);
    hint->LblMouseMove(label, Qt::NoModifier, 5, 5);
    ASSERT_TRUE(hint->isVisible());
    // The cursor is placed over an empty spot of the form and a real mouse move is sent. The move
    // reaches the hint window through the filter, which hides the hint and forgets the control.
    QCursor::setPos(form->mapToGlobal(QPoint(250, 150)));
    QTest::mouseMove(form.get(), QPoint(250, 150));
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(hint->HintedControl.data(), nullptr);
}

TEST_F(HintTest, HintedControlDestroyedWhileShown)
{
    auto* doomed = new QLabel("A caption much too long for the label", form.get());
    doomed->setGeometry(10, 40, 60, 20);
    doomed->show();
    MouseOver(doomed);
    hint->LblMouseMove(doomed, Qt::NoModifier, 5, 5);
    ASSERT_TRUE(hint->isVisible());
    delete doomed;
    // Going by this check, HintedControl drops to null by itself once the control it points at is
    // deleted.
    EXPECT_EQ(hint->HintedControl.data(), nullptr);
    hint->HideHintWin(); // no dangling control to repaint
    QTest::mouseMove(form.get(), QPoint(250, 150));
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(HintTest, RightBoundOfTheContainer)
{
    // Room that starts 5 pixels before the form's right edge, 100 wide.
    const int x = form->width() - 5 - label->x();
    EXPECT_EQ(hint->ChkRightBound(label, x, 100), 95);
    // An overrun of the whole room or more gives 0.
    EXPECT_EQ(hint->ChkRightBound(label, form->width() - label->x(), 100), 0);
    EXPECT_EQ(hint->ChkRightBound(label, form->width() + 10 - label->x(), 100), 0);
    EXPECT_EQ(hint->ChkRightBound(label, 0, 50), 0);
}

TEST_F(HintTest, ItemViewsShowTheirCutItems)
{
    auto* list = new QListWidget(form.get());
    list->setGeometry(10, 40, 80, 60);
    // With no horizontal scroll bar, the long item is cut at the viewport's edge.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->addItems({"ok", "a list item far too long for the box"});
    auto* grid = new QTableWidget(2, 2, form.get());
    grid->setGeometry(100, 40, 150, 80);
    // Without word wrap, the long cell text stays on one line and is cut.
    grid->setWordWrap(false);
    grid->setItem(0, 0, new QTableWidgetItem("x"));
    grid->setItem(1, 1, new QTableWidgetItem("a cell text far too long for it"));
    auto* tree = new QTreeWidget(form.get());
    tree->setGeometry(10, 130, 200, 60);
    tree->setColumnCount(2);
    tree->setHeaderLabels({"Device", "A header caption that is cut"});
    // Column 1 is made 60 pixels wide, too narrow for its header caption, so that caption is cut.
    tree->header()->resizeSection(0, 80);
    tree->header()->resizeSection(1, 60);
    new QTreeWidgetItem(tree, {"CP", "1"});
    list->show();
    grid->show();
    tree->show();
    // Lays the views out so that visualItemRect and the header's section positions are valid.
    QApplication::processEvents();

    // Over the item, a few pixels from its left edge.
    auto moveOver = [&](QAbstractItemView* v, QRect item) {
        const QPoint p(item.left() + 5, item.center().y());
        QCursor::setPos(v->viewport()->mapToGlobal(p));
        return p;
    };
    // List box: a short item has no hint, a cut one has.
    QPoint p = moveOver(list, list->visualItemRect(list->item(0)));
    hint->ListBoxMouseMove(list, Qt::NoModifier, p.x(), p.y());
    EXPECT_FALSE(hint->isVisible());
    p = moveOver(list, list->visualItemRect(list->item(1)));
    hint->ListBoxMouseMove(list, Qt::NoModifier, p.x(), p.y());
    EXPECT_EQ(hint->Caption(), "a list item far too long for the box");
    // String grid.
    p = moveOver(grid, grid->visualItemRect(grid->item(1, 1)));
    hint->StringGridMouseMove(grid, Qt::NoModifier, p.x(), p.y());
    EXPECT_EQ(hint->Caption(), "a cell text far too long for it");
    p = moveOver(grid, grid->visualItemRect(grid->item(0, 0)));
    hint->StringGridMouseMove(grid, Qt::NoModifier, p.x(), p.y());
    EXPECT_FALSE(hint->isVisible());
    // Column list view: the header (Y <= 0) shows the cut caption.
    const int x = tree->header()->sectionViewportPosition(1) + 10;
    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(x, 5)));
    // The cursor stands inside the viewport, but Y is passed as -1, which selects the header row.
    hint->ColLViewMouseMove(tree, Qt::NoModifier, x, -1);
    EXPECT_EQ(hint->Caption(), "A header caption that is cut");
    // A point below the items hides it.
    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(x, 50)));
    // The tree holds a single item row, so y=50 in a 60-pixel-high view falls below every item.
    hint->ColLViewMouseMove(tree, Qt::NoModifier, x, 50);
    EXPECT_FALSE(hint->isVisible());
}

TEST(PosMessage, DialogPositionOnThePartsNumbers)
{
    struct C { std::optional<QRect> form; int top, left; };
    // In each row, y=120 and x=360 go in as the dialog's height and width and come back as its top
    // and left on a 1024x768 screen. Without a form the dialog is centred on the screen:
    // (768-120)/2=324 and (1024-360)/2=332. A form that is partly or wholly off screen gives a
    // position clamped to the screen: 920 becomes 1024-360=664, and negatives become 0. In the
    // second row the top comes back as 588, not the centred 624.
    const C table[] = {
        {std::nullopt, 324, 332},
        {QRect(0, 600, 800, 168), 588, 220},
        {QRect(-500, -300, 100, 100), 0, 0},
        {QRect(900, 0, 400, 200), 40, 664},
    };
    for (const C& c : table) {
        int y = 120, x = 360;
        CalcDlgPosIn(1024, 768, c.form, y, x);
        EXPECT_EQ(y, c.top);
        EXPECT_EQ(x, c.left);
    }
    // The dialog is 360x120 at 96 dpi and grows in proportion: 120 dpi is 1.25 times that, giving
    // 450x150.
    EXPECT_EQ(PosDialogSize(96), QSize(360, 120));
    EXPECT_EQ(PosDialogSize(120), QSize(450, 150));
    EXPECT_EQ(PosDialogSize(144), QSize(540, 180));
}

TEST(PosMessage, FlagsToButtonsIconsAndResults)
{
    using nv::MsgButtons;
    using nv::MsgIcon;
    struct C { unsigned flags; MsgButtons buttons; MsgIcon icon; };
    // Button sets with no matching MsgButtons value fall back to Ok, and icon bits other than the
    // known ones give no icon.
    const C table[] = {
        {MB_OK, MsgButtons::Ok, MsgIcon::None},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, MsgButtons::OkCancel, MsgIcon::Warning},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, MsgButtons::Ok, MsgIcon::Error},
        {MB_YESNOCANCEL | MB_ICONASTERISK, MsgButtons::YesNoCancel, MsgIcon::Information},
        {MB_YESNO | MB_ICONQUESTION, MsgButtons::YesNo, MsgIcon::Question},
        {MB_RETRYCANCEL | 0x50, MsgButtons::Ok, MsgIcon::None},
        {0x0F, MsgButtons::Ok, MsgIcon::None},
    };
    for (const C& c : table) {
        EXPECT_EQ(MessageBoxButtons(c.flags), c.buttons) << c.flags;
        EXPECT_EQ(MessageBoxIcon(c.flags), c.icon) << c.flags;
    }
    // Only the Win32 results IDOK, IDCANCEL, IDYES and IDNO (1, 2, 6 and 7) pass through; every
    // other value, including -1, becomes 0.
    for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, -1})
        EXPECT_EQ(MessageBoxResult(r), (r == 1 || r == 2 || r == 6 || r == 7) ? r : 0) << r;
}

TEST(PosMessage, BoxGoesThroughThePromptsCentredOnTheActiveForm)
{
    QWidget form;
    form.setObjectName("Form1");
    form.setGeometry(50, 60, 400, 300);
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    nv::test::ScriptedPrompts prompts;
    // The message box goes through the global PackagePrompts, which here records the request and
    // answers No.
    PackagePrompts = &prompts;
    prompts.ExpectMessage("Delete the code?", nv::MsgAnswer::No);
    EXPECT_EQ(PosMessageBox("Delete the code?", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(prompts.messages.size(), 1u);
    const nv::MessageRequest& r = prompts.messages[0];
    EXPECT_EQ(r.buttons, nv::MsgButtons::YesNo);
    EXPECT_EQ(r.icon, nv::MsgIcon::Question);
    // The expected size uses the same dpi rule as PosDialogSize with the primary screen's logical
    // dpi. The box is centred on the active form's frame, using integer halves.
    const QSize size = PosDialogSize(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    ASSERT_EQ(r.size, (std::vector<int>{size.width(), size.height()}));
    const QRect f = form.frameGeometry();
    EXPECT_EQ(r.placeAt, (std::vector<int>{f.x() + (f.width() - size.width()) / 2,
                                           f.y() + (f.height() - size.height()) / 2}));
    PackagePrompts = nullptr;
    // With no prompts installed, no question can be asked and the result is 0.
    EXPECT_EQ(PosMessageBox("nobody to ask", MB_OK), 0);
}

TEST(CheckBoxDrawing, TickOnThePartsExample)
{
    // The tick for a 20x20 cell at the origin, given as fixed points.
    const TickPoints t = TickFor(0, 0, 20, 20);
    EXPECT_EQ(t.p0, QPoint(2, 9));
    EXPECT_EQ(t.p1, QPoint(8, 15));
    EXPECT_EQ(t.p3, QPoint(18, 5));
    EXPECT_EQ(t.lineEnd, QPoint(8, 17));
}

TEST(CheckBoxDrawing, WhatIsDrawnForEachCase)
{
    // The image starts red so that untouched pixels can be counted. The brush is white and the pen
    // black, so cleared and ticked pixels have their own colours.
    auto draw = [](TParameter* p, int value) {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QPainter painter(&img);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::black);
        DrawParamCheckBox(painter, QRect(0, 0, 20, 20), p, value);
        return img;
    };
    auto count = [](const QImage& img, QRgb c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == c;
        return n;
    };
    // Unticked without a parameter: the cell is only cleared.
    QImage cleared = draw(nullptr, 0);
    // All 400 pixels of the cell are white, and no tick is drawn.
    EXPECT_EQ(count(cleared, qRgb(255, 255, 255)), 400);
    QImage ticked = draw(nullptr, 1);
    EXPECT_GT(count(ticked, qRgb(0, 0, 0)), 10);
    // (8,15) is the tick's p1 in a 20x20 cell, so that pixel must be black.
    EXPECT_EQ(ticked.pixel(8, 15), qRgb(0, 0, 0));
    // A parameter that is no check box: nothing at all is drawn.
    TDataInfo block;
    // A one-byte data block holding 1, shared by both parameters below.
    block.AttachData({1});
    TParameter integer;
    integer.DataInfo = &block;
    integer.DataType = dtInteger;
    // An integer parameter leaves all 400 pixels red, not even clearing the cell.
    EXPECT_EQ(count(draw(&integer, 1), qRgb(255, 0, 0)), 400);
    // A check-box parameter: the first look-up line is the unticked state.
    TParameter box;
    box.DataInfo = &block;
    box.DataType = dtCheckBox;
    box.LookUpList = {"No=0", "Yes=1"};
    box.ItemOffset = 1;
    EXPECT_GT(count(draw(&box, 1), qRgb(0, 0, 0)), 10);
    (*block.Data())[0] = 0;
    EXPECT_EQ(count(draw(&box, 1), qRgb(0, 0, 0)), 0);
    EXPECT_EQ(count(draw(&box, 2), qRgb(255, 0, 0)), 400) << "an item outside the block leaves the cell";
}

} // namespace

int main(int argc, char** argv)
{
    // The QApplication is created before Google Test starts, because the tests create widgets and
    // read the cursor and screens.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
