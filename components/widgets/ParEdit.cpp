/*
 * Single-line editors bound to one item of a TParameter, used alone or as the cell editor of a
 * TParamGrid. Loaded reads the parameter's kind (lookup list, check box, item count), builds
 * labels and one extra editor per further item, and SetText fills the text from the parameter with
 * a 'R' read. Every way of entering text runs through KeyPress and RangeAccepts. On leaving,
 * DoExit calls ErrorCheck, which checks range, length and duplicates, writes back with a 'W' call
 * and reloads. A shared arrow pixmap, the mark mode and the one-message-at-a-time flag are
 * file-level state that all editors share.
 */
#include "ParEdit.h"

#include "HintWin.h"
#include "ParamDescriptor.h"
#include "ParamGrid.h"
#include "PosMessage.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionFrame>

#include <cmath>

namespace nv::comp {

// When set, editors and cells can be marked (Ctrl+Shift+M or Ctrl+Shift+click) and only marked
// ones are checked and written (see Active); paintEvent shows a marked editor in green.
bool ParMarkMode = false;
// Index into ParEditMessages of the minimum-length message; the duplicate-code message uses this
// index plus 2, capped at 6. The default 4 gives message 4 and message 6.
int MinLenMsgIndex = 4;
// '?' marks are filled in order by FillMessage. Index 0 is a refused character, 1 an entry that
// cannot be stored, 2 a value out of range, 4 and 5 length rules, and 6 a duplicate code.
const char* const ParEditMessages[7] = {
    "'?' is not a valid character. The allowed range is ?.",
    "'?' is not a valid entry.",
    "'?' is not a valid value! Enter a value from ? to ?.",
    "No.",
    "Only 2 digit Event Codes are acceptable.",
    "Only 4 digit Access Codes/Account Numbers are acceptable.",
    "Code \"?\" already exists. Enter a different code.",
};

namespace {

// One message of the editors is shown at a time: the focus changes that a
// modal box brings must not start the exit check of another editor.
bool messageShown = false;

// The drop-down button images, shared by all editors. The first editor with a lookup list creates
// them in Loaded; before that, ArrowWidth gives 0 and nothing draws an arrow.
QPixmap* arrowImage = nullptr;
QPixmap* arrowImageDisabled = nullptr;

// Logical DPI of the primary screen, or 96 when there is no screen, so that sizes still scale by
// 1.
double ScreenDpi()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() : 96.0;
}

// The drop-down button: a raised grey face with a black triangle 7 pixels
// wide and 4 rows high (embossed for the disabled look).
QPixmap MakeArrow(int w, int h, bool disabled)
{
    // The face is filled grey first; the border lines then paint over its edges.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(192, 192, 192));
    for (int x = 0; x < w; ++x) {
        img.setPixel(x, 0, qRgb(255, 255, 255));
        img.setPixel(x, h - 2, qRgb(128, 128, 128));
        img.setPixel(x, h - 1, qRgb(0, 0, 0));
    }
    // The column pass runs after the row pass, so at the corners the left and right columns win
    // over the top and bottom rows.
    for (int y = 0; y < h; ++y) {
        img.setPixel(0, y, qRgb(255, 255, 255));
        img.setPixel(w - 2, y, qRgb(128, 128, 128));
        img.setPixel(w - 1, y, qRgb(0, 0, 0));
    }
    // Centres the triangle in the face to the left of the two dark right columns. With w = 13,
    // left = (13-1-7)/2 = 2; with h = 17, top = 6, and with h = 20, top = 8.
    const int left = (w - 1 - 7) / 2;
    const int top = (h - 4) / 2;
    // Each row is one pixel narrower on each side: row 0 runs 7 pixels from left, and row 3 is the
    // single pixel left+3.
    for (int row = 0; row < 4; ++row)
        for (int x = left + row; x < left + 7 - row; ++x) {
            // A white copy shifted one pixel down and right, with grey over it, gives the sunken
            // look. A later row's grey can cover part of an earlier row's white.
            if (disabled) {
                img.setPixel(x + 1, top + row + 1, qRgb(255, 255, 255));
                img.setPixel(x, top + row, qRgb(128, 128, 128));
            } else {
                img.setPixel(x, top + row, qRgb(0, 0, 0));
            }
        }
    return QPixmap::fromImage(img);
}

// Holds the editor's characters to the Range and length rules whatever way
// the text arrives (keys, paste, drop, input method).
class RangeValidator : public QValidator {
public:
    RangeValidator(TParEdit* edit) : QValidator(edit), edit_(edit) {}
    // Returns only Acceptable or Invalid, never Intermediate, so QLineEdit refuses any change that
    // breaks a rule instead of holding it for later. An empty input is Acceptable.
    State validate(QString& input, int&) const override
    {
        // ParMaxLength is the package's length, where 0 means no limit; it is read at each
        // validation, so SetParMaxLength takes effect at once.
        const int max = edit_->ParMaxLength();
        if (max > 0 && input.size() > max)
            return Invalid;
        if (!edit_->Parameter || edit_->Parameter->Range.empty())
            return Acceptable;
        // Every character must match one entry of the joined Range lines; one refused character
        // refuses the whole input.
        const QString range = RangeText(edit_->Parameter->Range);
        for (QChar c : input)
            if (!RangeAccepts(range, c))
                return Invalid;
        return Acceptable;
    }

private:
    TParEdit* edit_;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// Replaces each '?' with the next value in turn; '?' marks beyond the given values stay as they
// are. Example: ParEditMessages[1] with {"x"} gives "'x' is not a valid entry.".
QString FillMessage(const QString& pattern, const QStringList& values)
{
    QString out;
    int next = 0;
    for (QChar c : pattern) {
        if (c == '?' && next < values.size())
            out += values[next++];
        else
            out += c;
    }
    return out;
}

// Joins the Range lines, ending each with CR LF, into the one string that RangeAccepts scans.
QString RangeText(const std::vector<std::string>& range)
{
    QString text;
    for (const std::string& line : range)
        text += Q(line) + "\r\n";
    return text;
}

// Scans comma-separated entries of the form "[a]" or "[a-b]" and checks the key against each.
// Example: for "[0-9],[A-F]\r\n", the first entry "[0-9]" has ']' at index 4, so it matches
// '0'..'9'. The rest, "[A-F]\r\n", has no comma, so the whole remainder is the entry and matches
// 'A'..'F'. After that nothing is left and the result is false.
bool RangeAccepts(const QString& s0, QChar key)
{
    QString s = s0;
    while (s.size() > 2) {
        qsizetype end;
        QString entry;
        // A comma as the bracketed character would end the entry early at the comma search, so
        // "[,]" is taken as a fixed three-character entry. Its rest then begins after the comma
        // that follows it.
        if (s[1] == ',') {
            entry = s.left(3); // "[,]"
            end = 3;
        } else {
            end = s.indexOf(',');
            if (end < 0)
                end = s.size();
            entry = s.left(end);
        }
        const QChar low = entry[1];
        bool match;
        // Only an entry whose fifth character is ']' is a span; any other entry compares the key
        // with its one character at index 1.
        if (entry.size() > 4 && entry[4] == ']')
            match = low <= key && key <= entry[3];
        else
            match = key == low;
        if (match)
            return true;
        // Fewer than three characters left cannot hold another entry, so the scan stops there.
        const QString rest = end + 1 <= s.size() ? s.mid(end + 1) : QString();
        if (rest.size() < 3)
            return false;
        s = rest;
    }
    return false;
}

// Scale from 96-DPI design units: 144 DPI gives 1.5. 120 DPI is a special case and gives
// 118.25/96, about 1.232, instead of 1.25.
double ParScale(double dpi)
{
    if (dpi == 120.0)
        return 118.25 / 96.0;
    return dpi / 96.0;
}

TParEdit::TParEdit(QWidget* parent) : QLineEdit(parent)
{
    // The validator also covers text that comes in by ways the key handlers do not see.
    setValidator(new RangeValidator(this));
    setAcceptDrops(false); // dropped text would pass by the filter
    setContextMenuPolicy(Qt::NoContextMenu);
    setFrame(true);
    // Starts with no limit, which sets the toolkit's maximum of 32767.
    SetParMaxLength(0);
}

int TParEdit::ArrowWidth() { return arrowImage ? arrowImage->width() : 0; }

void TParEdit::SetParMaxLength(int n)
{
    parMaxLength_ = n;
    // The toolkit's 0 means nothing at all; the package's 0 means no limit.
    setMaxLength(n > 0 ? n : 32767);
}

// The editor may sit directly in the grid or in a child of it, such as the viewport, so both the
// parent and the grandparent are tried.
TParamGrid* TParEdit::Grid() const
{
    QWidget* p = parentWidget();
    if (!p)
        return nullptr;
    if (auto* g = qobject_cast<TParamGrid*>(p))
        return g;
    return qobject_cast<TParamGrid*>(p->parentWidget());
}

bool TParEdit::DropListOpen() const { return DropList && DropList->isVisible(); }

// Must run after Parameter, LabelPosition, TopLabel, AutoGenerate, Ctl3D and the geometry are set.
// It builds labels and extra editors once, then fills the text through SetText (called on the
// generated editors directly) and closes any drop list.
void TParEdit::Loaded()
{
    HasList = Parameter && !Parameter->GetLookUpList().empty();
    IsCheckBox = Parameter && Parameter->DataType == dtCheckBox;
    const double dpi = ScreenDpi();
    const double scale = ParScale(dpi);
    if (HasList && !arrowImage) {
        // The arrow is 17 pixels high at 96 DPI and 20 at any other DPI; it is built once for all
        // editors.
        const int h = dpi == 96.0 ? 17 : 20;
        arrowImage = new QPixmap(MakeArrow(13, h, false));
        arrowImageDisabled = new QPixmap(MakeArrow(13, h, true));
    }
    QWidget* owner = parentWidget();
    if (LabelPosition != 0 && owner) {
        if (!SideLabel) {
            SideLabel = new QLabel(owner);
            SideLabel->setMouseTracking(true);
            SideLabel->installEventFilter(this);
        }
        // LabelPosition is a left offset in 96-DPI units. Example: 10 at 120 DPI gives trunc(10 ×
        // 1.232) = 12. The label spans from there to one pixel left of the editor.
        const int left = int(std::trunc(LabelPosition * scale));
        SideLabel->setGeometry(left, int(std::trunc(y() + (Ctl3D ? 2 : 3) * scale)), x() - left - 1, height() - 3);
        SideLabel->show();
    }
    if (TopLabel && Parameter && !HeadLabel && owner) {
        // Generated editors are laid out in the owner, so the head label goes one level higher and
        // is shifted by the owner's position to stay above the editor.
        QWidget* host = AutoGenerate && owner->parentWidget() ? owner->parentWidget() : owner;
        HeadLabel = new QLabel(host);
        HeadLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        HeadLabel->setText(Q(Parameter->ParamName));
        HeadLabel->setMouseTracking(true);
        HeadLabel->installEventFilter(this);
        if (AutoGenerate && owner->parentWidget())
            HeadLabel->setGeometry(owner->x() + x() + 1, owner->y() - height() + 3, width() - 3, height());
        else
            HeadLabel->setGeometry(x() + 1, y() - height() + 3, width() - 3, height());
        HeadLabel->show();
    }
    setToolTip(QString());
    setCursor(Qt::IBeamCursor);
    if (Parameter) {
        SetParMaxLength(Parameter->MaxLength);
        if (Parameter->DataInfo && Parameter->DataInfo->ReadOnly)
            setReadOnly(true);
        UpdateHint();
        if (HasList)
            setCursor(Qt::ArrowCursor);
        if (SideLabel)
            SideLabel->setText(Q(Parameter->ParamName));
    }
    // For a parameter with several items, the side label shows the item number, and the items
    // after the first get editors of their own below this one.
    if (Parameter && Parameter->ItemCount > 1) {
        if (SideLabel)
            SideLabel->setText(QString::number(ParamIndex));
        // Generation runs only while Generated is empty, so a second Loaded does not add another
        // column of editors.
        if (AutoGenerate && owner && Generated.empty()) {
            if (SideLabel && !TopLabel)
                SideLabel->setText(Q(Parameter->ParamName) + " 1");
            // Creates one editor for each item from the second to the last, copying this editor's
            // settings; ParamIndex runs 2..ItemCount.
            for (int i = 1; i < Parameter->ItemCount; ++i) {
                auto* e = new TParEdit(owner);
                e->AutoGenerate = true;
                e->ArrowVisible = ArrowVisible;
                e->Ctl3D = Ctl3D;
                e->SetParMaxLength(parMaxLength_);
                e->setReadOnly(isReadOnly());
                e->setCursor(cursor());
                e->HasList = HasList;
                // With Ctl3D, rows are 21 scaled units apart: item index 2 at 96 DPI sits 42
                // pixels below this editor. Without it, editors overlap by one pixel, so a height
                // of 21 gives steps of 20.
                const int top = Ctl3D ? y() + int(std::trunc(i * 21 * scale)) : y() + (height() - 1) * i;
                e->setGeometry(x(), top, width(), height());
                // Flat stacked editors take focus only by click; moving between them is left to
                // the arrow keys in KeyDown.
                if (!Ctl3D)
                    e->setFocusPolicy(Qt::ClickFocus);
                if (LabelPosition != 0) {
                    auto* l = new QLabel(owner);
                    const int left = int(std::trunc(LabelPosition * scale));
                    l->setGeometry(left, int(std::trunc(top + 3 * scale)), x() - left - 1, height() - 3);
                    l->setText(TopLabel ? QString::number(i + 1)
                                        : Q(Parameter->ParamName) + " " + QString::number(i + 1));
                    l->setMouseTracking(true);
                    // The generated editor, not this one, filters its label, so a click on that
                    // label toggles that editor's check box.
                    l->installEventFilter(e);
                    l->show();
                    e->SideLabel = l;
                }
                e->Parameter = Parameter;
                e->ParamIndex = i + 1;
                e->DifferIndex = DifferIndex;
                e->OnKeyPress = OnKeyPress;
                e->setObjectName(objectName() + "_" + QString::number(i + 1));
                // Set up here, not by its own loading (which would generate again).
                e->IsCheckBox = IsCheckBox;
                e->setToolTip(toolTip());
                e->show();
                e->SetText();
                Generated.push_back(e);
            }
            // Tab order follows the items.
            QWidget* prev = this;
            for (auto& g : Generated)
                if (g) {
                    QWidget::setTabOrder(prev, g);
                    prev = g;
                }
        }
    }
    CloseCombo();
}

// Unlike Loaded, the label is moved here to a offset left of the editor's own x, and only the
// label's x changes.
void TParEdit::SetLabelPosition(int a)
{
    LabelPosition = a;
    if (SideLabel)
        SideLabel->move(x() - a, SideLabel->y());
}

void TParEdit::SetVisible(bool visible)
{
    setVisible(visible);
    if (SideLabel)
        SideLabel->setVisible(visible);
}

void TParEdit::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    if (SideLabel)
        SideLabel->setEnabled(enabled);
    update();
}

// Sets the tooltip from the parameter: the integer bounds for dtInteger, otherwise the first Range
// line. Read-only editors keep whatever tooltip they have.
void TParEdit::UpdateHint()
{
    if (isReadOnly() || !Parameter)
        return;
    if (Parameter->DataType == dtInteger) {
        setToolTip(QString("Value Range: [%1 - %2]").arg(Parameter->MinValue).arg(Parameter->MaxValue));
    } else if (!Parameter->Range.empty()) {
        setToolTip("Character Range: " + Q(Parameter->Range.front()));
    }
}

// Reloads the shown text from the parameter: clears first, drops any open list, and clears the
// mark unless mark mode is on. Editors whose DataInfo has no data are disabled and stay empty.
void TParEdit::SetText()
{
    QLineEdit::setText(QString());
    CloseCombo();
    if (!ParMarkMode && Marked) {
        Marked = false;
        update();
    }
    if (!Parameter)
        return;
    if (TopLabel && HeadLabel)
        HeadLabel->setText(Q(Parameter->ParamName));
    if (SideLabel && !TopLabel && (Parameter->ItemCount == 1 || (AutoGenerate && Ctl3D))) {
        QString caption = Q(Parameter->ParamName);
        if (Parameter->ItemCount != 1)
            caption += " " + QString::number(ParamIndex);
        SideLabel->setText(caption);
    }
    if (!Parameter->DataInfo || !Parameter->DataInfo->HasData()) {
        setEnabled(false);
        return;
    }
    std::string value;
    // Reads the editor's own item, ParamIndex, with 'R'; ListIndex then takes the LookUpIndex the
    // parameter holds after that read.
    if (Parameter->UpdValues(value, ParamIndex, 'R') != ParamStatus::Ok)
        value.clear(); // an item outside the block shows as empty
    ListIndex = Parameter->LookUpIndex;
    QString text = Q(value);
    // A check box shows no text; its state is ListIndex, drawn in paintEvent.
    if (!IsCheckBox) {
        QLineEdit::setText(text);
        setCursorPosition(0); // a long value shows from its start
    }
    update();
    setModified(false);
    TParamGrid* grid = Grid();
    // The editor's own BeforeSetText hook has priority over the grid's, and either may change the
    // text before it is shown. The grid hook gets the zero-based index of the parameter in
    // ColParams and ParamIndex as the row.
    if (BeforeSetText) {
        BeforeSetText(grid ? static_cast<QObject*>(grid) : this, text);
        if (!IsCheckBox)
            QLineEdit::setText(text);
    } else if (grid && grid->BeforeSetText) {
        for (size_t i = 0; i < grid->ColParams.size(); ++i)
            if (grid->ColParams[i] == Parameter) {
                grid->BeforeSetText(grid, int(i), ParamIndex, text);
                if (!IsCheckBox)
                    QLineEdit::setText(text);
                break;
            }
    }
    if (OnSetText)
        OnSetText(grid ? static_cast<QObject*>(grid) : this);
    // When this editor is on the grid's current cell, the cell text is updated to match. Grid
    // column c shows ColParams[c-1], so column 1 is ColParams[0].
    if (grid && !grid->Selecting && grid->Row() == ParamIndex && grid->Col() >= 1 &&
        size_t(grid->Col() - 1) < grid->ColParams.size() && grid->ColParams[size_t(grid->Col() - 1)] == Parameter)
        grid->SetCell(grid->Col(), grid->Row(), QLineEdit::text());
    update();
}

// Right-aligned arrow button, centred vertically. Ctl3D leaves 4 pixels for the frame: for height
// 21 and a 17-pixel arrow, usable is 17, top is 0 and left is width-17.
QRect TParEdit::ArrowRect() const
{
    if (!arrowImage)
        return {};
    const int usable = Ctl3D ? height() - 4 : height();
    const int top = std::max(Ctl3D ? 0 : 1, (usable - arrowImage->height()) / 2);
    const int left = width() - arrowImage->width() - (Ctl3D ? 4 : 0);
    return QRect(left, top, arrowImage->width(), arrowImage->height());
}

void TParEdit::paintEvent(QPaintEvent* event)
{
    // The base colour is changed only when it differs, because a palette change itself repaints
    // the widget.
    QPalette pal = palette();
    const bool lime = ParMarkMode && Marked && isEnabled();
    pal.setColor(QPalette::Base, lime ? QColor(Qt::green) : QApplication::palette().color(QPalette::Base));
    if (pal != palette())
        setPalette(pal);
    ArrowShown = false;
    // A check box draws only the empty line-edit panel; its tick comes below.
    if (IsCheckBox) {
        QPainter p(this);
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    } else {
        QLineEdit::paintEvent(event);
    }
    // Nothing more to draw without an arrow image, or when the editor has neither a list nor mark
    // mode.
    if (!((ParMarkMode || HasList) && arrowImage))
        return;
    QPainter p(this);
    const bool focused = hasFocus();
    // The arrow shows only while a list exists, ArrowVisible is set, the editor has focus, it is a
    // check box or mark mode is on; ArrowShown records whether it was drawn.
    if (DropList || ArrowVisible || focused || IsCheckBox || ParMarkMode) {
        ArrowShown = true;
        const QRect arrow = ArrowRect();
        if (isEnabled() && !IsCheckBox) {
            if (HasList)
                p.drawPixmap(arrow.topLeft(), *arrowImage);
        } else if (isEnabled() && IsCheckBox) {
            const QRect box(QPoint(Ctl3D ? -2 : 2, 1), QPoint(width() - 2 - 1, height() - (Ctl3D ? 4 : 2) - 1));
            if (HasList && Parameter) {
                p.setBrush(palette().color(QPalette::Base));
                p.setPen(palette().color(QPalette::Text));
                // Drawn without a parameter, so the box is ticked exactly when ListIndex is 1.
                DrawParamCheckBox(p, box, nullptr, ListIndex == 1 ? 1 : 0);
            }
        } else if (HasList) {
            p.drawPixmap(width() - arrowImageDisabled->width() - (Ctl3D ? 4 : 0), arrow.top(), *arrowImageDisabled);
        }
    }
    // A focused list editor draws its text as a selected item left of the arrow, with a focus
    // rectangle, in the manner of a combo box.
    if (focused || (DropList && !DropList->isVisible())) {
        if (HasList && !IsCheckBox) {
            const int h = Ctl3D ? height() - 2 : height() - 3;
            const QRect area(QPoint(1, 1), QPoint(ArrowRect().left() - 2, h - 1));
            p.fillRect(area, palette().color(QPalette::Highlight));
            p.setPen(palette().color(QPalette::HighlightedText));
            p.setClipRect(QRect(QPoint(2, 2), QPoint(ArrowRect().left() - 5, h - 3)));
            p.drawText(QRect(3, 2, area.width(), area.height() - 2), Qt::AlignLeft | Qt::AlignVCenter, text());
            p.setClipping(false);
            QStyleOptionFocusRect fr;
            fr.initFrom(this);
            fr.rect = area;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
        } else if (IsCheckBox) {
            QStyleOptionFocusRect fr;
            fr.initFrom(this);
            fr.rect = rect().adjusted(1, 1, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
        }
    } else {
        // Without focus a click made earlier can no longer act on focus arrival.
        ClickPending = false;
    }
}

void TParEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // mouse is true whenever ClickPending is, so in effect a pending click from mousePressEvent
    // decides. That first click toggles the box or opens the list once focus has arrived.
    const bool mouse = event->reason() == Qt::MouseFocusReason || ClickPending;
    if (HasList && !isReadOnly() && !(Parameter && Parameter->DataInfo && Parameter->DataInfo->ReadOnly) && mouse &&
        ClickPending) {
        ClickPending = false;
        if (IsCheckBox)
            ChangeCheckBox();
        else
            ViewCombo();
    }
    // Entering a plain editor leaves the cursor where it is with nothing selected.
    if (!HasList)
        setSelection(cursorPosition(), 0);
    if (HintWin)
        HintWin->HideHintWin();
    update();
}

void TParEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Focus that goes to our own drop list is not leaving.
    if (DropList && DropList->isVisible())
        return;
    TParamGrid* grid = Grid();
    // Inside a grid, focus that goes to the grid itself is a cell change the
    // grid checks (SelectCell); checking here too would show the message twice.
    if (grid && QApplication::focusWidget() == grid)
        return;
    DoExit();
}

// The check on leaving. Editors that are read-only, hidden, inside a selecting grid, or leaving
// while a message is up are skipped. A failed check takes the focus back; a passed one hides a
// grid editor and lets the grid take keys again.
void TParEdit::DoExit()
{
    TParamGrid* grid = Grid();
    if (isReadOnly() || !isVisible() || (grid && grid->Selecting) || messageShown)
        return;
    if (ErrorCheck()) {
        ErrSFocus();
        return;
    }
    setCursorPosition(0);
    if (grid) {
        grid->setFocusPolicy(Qt::StrongFocus);
        hide();
    }
    if (DropList && !DropList->isVisible())
        CloseCombo();
    update();
}

// After a refused value, focus goes back to the editor. Inside a grid, the grid's
// ShowPEditor(true) takes care of it.
void TParEdit::ErrSFocus()
{
    if (TParamGrid* grid = Grid())
        grid->ShowPEditor(true);
    else
        setFocus(Qt::OtherFocusReason);
}

// messageShown stays set while the modal box is open, so the focus changes it causes make every
// editor's DoExit return at once.
void TParEdit::Message(const QString& text)
{
    messageShown = true;
    PosMessageBox(text, MB_ICONINFORMATION);
    messageShown = false;
}

// Filters one typed character: true lets it in, false refuses it. The grid's OnKeyPress hook, or
// else the editor's own, runs first and may change the key. Refused characters outside the Range
// show message 0. Example: 'x' with Range "[0-9]" gives "'x' is not a valid character. The allowed
// range is [0-9].".
bool TParEdit::KeyPress(QChar& key)
{
    TParamGrid* grid = Grid();
    if (grid && grid->OnKeyPress)
        grid->OnKeyPress(grid, key);
    else if (OnKeyPress)
        OnKeyPress(this, key);
    if (HasList || isReadOnly())
        return false;
    const ushort k = key.unicode();
    // Control characters other than backspace pass to the base editor unchecked.
    if (k < 32 && k != 8)
        return true;
    if (parMaxLength_ > 0 && text().size() >= parMaxLength_ && !hasSelectedText())
        return true; // the base refuses it
    if (k == 0 || k == 9 || k == 13 || k == 8)
        return true;
    if (!Parameter)
        return true;
    QString message;
    if (!Parameter->Range.empty())
        message = FillMessage(ParEditMessages[0], {QStringLiteral("\x01"), Q(Parameter->Range.front())});
    else if (Parameter->DataType == dtInteger) {
        // An integer parameter without a Range gets "[0-9]" added to its Range, so later calls
        // take the Range branch.
        Parameter->Range.push_back("[0-9]");
        message = FillMessage(ParEditMessages[1], {QStringLiteral("\x01")});
    }
    if (Parameter->Range.empty())
        return true;
    if (RangeAccepts(RangeText(Parameter->Range), key))
        return true;
    Message(message.replace(QChar(1), key));
    return false;
}

// Returns true when the key was fully handled here and the base editor must not see it. It
// handles, in order: mark toggling, grid hooks and paging, check-box space, moving between editors
// with the arrows, and stepping through the list.
bool TParEdit::KeyDown(QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers shift = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    TParamGrid* grid = Grid();
    // Ctrl+Shift+M toggles the mark. In a grid, Ctrl+Shift+Up/Down also toggle it and then move,
    // by passing the grid the same arrow with no modifiers.
    if (ParMarkMode && shift == (Qt::ControlModifier | Qt::ShiftModifier) &&
        (key == Qt::Key_M || ((key == Qt::Key_Down || key == Qt::Key_Up) && grid))) {
        if (Parameter && Parameter->DataInfo)
            Parameter->DataInfo->Modified = true;
        if (grid) {
            grid->ChangeMarked();
            if (key != Qt::Key_M) {
                QKeyEvent plain(QEvent::KeyPress, key, Qt::NoModifier);
                grid->GridKeyDown(&plain);
            }
        } else {
            Marked = !Marked;
            update();
            if (Marked)
                setModified(true);
        }
        return true;
    }
    if (grid) {
        if (grid->OnKeyDown) {
            int k = key;
            // The hook gets a copy of the key; a change it makes is not used here.
            grid->OnKeyDown(grid, k, shift);
        }
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            grid->GridKeyDown(e);
            return true;
        }
    }
    if (IsCheckBox && key == Qt::Key_Space) {
        if (!isReadOnly())
            ChangeCheckBox();
        return true;
    }
    const bool arrows = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // In flat editors, Up and Down always leave the editor. Left and Right leave only at the
    // text's edge, with all text selected, or in a list editor, where the cursor has no meaning.
    if (!Ctl3D && shift == Qt::NoModifier && arrows) {
        const bool allSelected = selectedText().size() == text().size() && hasSelectedText();
        bool move = key == Qt::Key_Up || key == Qt::Key_Down;
        if (key == Qt::Key_Right)
            move = allSelected || HasList || (!hasSelectedText() && cursorPosition() == text().size());
        if (key == Qt::Key_Left)
            move = allSelected || HasList || (!hasSelectedText() && cursorPosition() == 0);
        if (move) {
            if (grid) {
                grid->GridKeyDown(e);
            } else if (QWidget* parent = parentWidget()) {
                // Without a grid, the neighbour is found by probing a point just outside the
                // editor. Example: x = 100, width 80 gives (185, y) for Right. The hit widget is
                // then climbed up to the parent's direct child.
                QPoint target;
                if (key == Qt::Key_Left)
                    target = QPoint(x() - 5, y());
                else if (key == Qt::Key_Right)
                    target = QPoint(x() + width() + 5, y());
                else if (key == Qt::Key_Up)
                    target = QPoint(x(), y() - 1);
                else
                    target = QPoint(x(), y() + height() + 1);
                QWidget* w = parent->childAt(target);
                while (w && w->parentWidget() != parent)
                    w = w->parentWidget();
                // Focus moves only if this editor's value passes its check.
                if (w && w != parent && !ErrorCheck())
                    w->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
    }
    if (HasList && !isReadOnly() && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int lines = Parameter ? int(Parameter->GetLookUpList().size()) : 0;
        // Up and Down step ListIndex within 0..lines-1, stopping at either end, and show that
        // lookup name at once as a modified value.
        if (shift == Qt::NoModifier && lines > 0) {
            if (key == Qt::Key_Up && ListIndex > 0)
                --ListIndex;
            else if (key == Qt::Key_Down && ListIndex < lines - 1)
                ++ListIndex;
            if (!IsCheckBox)
                QLineEdit::setText(Q(Parameter->GetLookUpName(ListIndex)));
            update();
            setModified(true);
            if (OnSetText)
                OnSetText(grid ? static_cast<QObject*>(grid) : this);
        } else if (shift == Qt::AltModifier && key == Qt::Key_Down) {
            ViewCombo();
        }
        return true;
    }
    // Read-only editors, and list editors without Alt, swallow every other key except Tab and
    // Backtab, which go on to the base editor to move the focus.
    if (isReadOnly() || (HasList && !(shift & Qt::AltModifier)))
        return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    return false;
}

void TParEdit::keyPressEvent(QKeyEvent* e)
{
    if (KeyDown(e))
        return;
    const int key = e->key();
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Escape drops the edit by reloading from the parameter. It is then ignored so that the
    // parent, such as a dialog, still sees it.
    if (key == Qt::Key_Escape) {
        CloseCombo();
        SetText();
        e->ignore();
        return;
    }
    // Cut and paste shortcuts go to the package's own versions, which keep the list, read-only and
    // filter rules.
    if ((key == Qt::Key_X && mods == Qt::ControlModifier) || (key == Qt::Key_Delete && mods == Qt::ShiftModifier)) {
        CutToClipbo();
        return;
    }
    if ((key == Qt::Key_V && mods == Qt::ControlModifier) || (key == Qt::Key_Insert && mods == Qt::ShiftModifier)) {
        PasteFromClipbo();
        return;
    }
    const QString t = e->text();
    // Keys without printable text take the base editor's path. Backspace is still offered to
    // KeyPress as character 8, so hooks see it.
    if (t.isEmpty() || mods & (Qt::ControlModifier | Qt::AltModifier) || t[0].unicode() < 32 ||
        t[0].unicode() == 127) {
        if (HasList && (key == Qt::Key_Backspace || key == Qt::Key_Delete))
            return;
        if (isReadOnly() && key != Qt::Key_Tab)
            return;
        if (key == Qt::Key_Backspace) {
            QChar k(8);
            if (!KeyPress(k))
                return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    QString passed;
    // Characters pass one by one and stop at the first refused one. Example: with digits only,
    // "1a2" lets "1" through.
    for (QChar c : t) {
        QChar k = c;
        if (!KeyPress(k))
            break;
        passed += k;
    }
    if (passed.isEmpty())
        return;
    if (passed == t) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // When only part of the text passed, the base editor gets a copy of the event carrying just
    // that part.
    QKeyEvent changed(QEvent::KeyPress, key, e->modifiers(), passed);
    QLineEdit::keyPressEvent(&changed);
}

// Committed input-method text gets the same length and character filter as typing; list editors
// take none.
void TParEdit::inputMethodEvent(QInputMethodEvent* e)
{
    if (e->commitString().isEmpty() || HasList) {
        if (HasList)
            return;
        QLineEdit::inputMethodEvent(e);
        return;
    }
    // Room left is the limit plus what a replacement would free. Example: limit 4, text "12", "2"
    // selected gives 4 + 1 - 2 = 3.
    const int room = (parMaxLength_ > 0 ? parMaxLength_ : 32767) + int(selectedText().size()) - int(text().size());
    QString passed;
    for (QChar c : e->commitString().left(std::max(room, 0))) {
        QChar k = c;
        if (!KeyPress(k))
            break;
        passed += k;
    }
    // The pre-edit string and its attributes are kept; only the commit string is replaced.
    QInputMethodEvent filtered(e->preeditString(), e->attributes());
    filtered.setCommitString(passed, e->replacementStart(), e->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}

void TParEdit::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept(); // no context menu: its paste would pass by the filter
}

void TParEdit::CutToClipbo()
{
    if (HasList || isReadOnly())
        return;
    // When the text is full and nothing is selected, room is 0 and the cut does not happen.
    const int room = (parMaxLength_ > 0 ? parMaxLength_ : 32767) + int(selectedText().size()) - int(text().size());
    if (room > 0)
        cut();
}

// Same filter as typing: at most room characters, stopping at the first one KeyPress refuses,
// which shows its message. Example: "12a3" with digits only gives "12".
QString TParEdit::InsertFiltered(const QString& source, int room)
{
    QString passed;
    for (QChar c : source.left(std::max(room, 0))) {
        QChar k = c;
        if (!KeyPress(k))
            break;
        passed += k;
    }
    return passed;
}

void TParEdit::PasteFromClipbo()
{
    if (HasList || isReadOnly())
        return;
    const int room = (parMaxLength_ > 0 ? parMaxLength_ : 32767) + int(selectedText().size()) - int(text().size());
    if (room <= 0)
        return;
    const QString source = QGuiApplication::clipboard()->text();
    const QString passed = InsertFiltered(source, room);
    // Inserted directly: the clipboard keeps what it holds.
    if (!passed.isEmpty()) {
        insert(passed);
        setModified(true);
    }
}

// The state is ListIndex: 0 becomes 1, and any other value becomes 0.
void TParEdit::ChangeCheckBox()
{
    ListIndex = ListIndex == 0 ? 1 : 0;
    setModified(true);
    update();
}

// A click on an editor's label toggles its check box, as a click on the box does.
void TParEdit::LblClick()
{
    if (IsCheckBox && !isReadOnly()) {
        ChangeCheckBox();
        setFocus(Qt::MouseFocusReason);
    }
}

// Watches the editor's labels (clicks and hints) and its drop list (keys and mouse releases).
// Label events are passed on, not consumed.
bool TParEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SideLabel || watched == HeadLabel) {
        if (event->type() == QEvent::MouseButtonRelease)
            LblClick();
        else if (event->type() == QEvent::MouseMove && HintWin) {
            auto* me = static_cast<QMouseEvent*>(event);
            HintWin->LblMouseMove(watched, me->modifiers(), int(me->position().x()), int(me->position().y()));
        }
        return false;
    }
    if (DropList && watched == DropList && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Enter commits the highlighted row; with no row it is still swallowed.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (DropList->currentRow() >= 0)
                ComboClick(false);
            return true;
        }
        if (ke->key() == Qt::Key_Escape) {
            CloseCombo();
            setFocus(Qt::OtherFocusReason);
            update();
            return true;
        }
        // Alt+Up/Down puts the highlight back on the current value.
        if ((ke->modifiers() & Qt::AltModifier) && !(ke->modifiers() & Qt::ControlModifier) &&
            (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            DropList->setCurrentRow(ListIndex);
            return true;
        }
    }
    // A release on a row commits that row; every release on the viewport is consumed.
    if (DropList && watched == DropList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int row = DropList->indexAt(me->position().toPoint()).row();
        if (row >= 0) {
            DropList->setCurrentRow(row);
            ComboClick(false);
        }
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

// Opens the lookup list as a popup under the editor, highlighting the current value. CloseCombo
// deletes the list, so it is usually built afresh on each opening.
void TParEdit::ViewCombo()
{
    if (!Parameter)
        return;
    if (!DropList) {
        DropList = new QListWidget(this);
        DropList->setObjectName(objectName() + "_DropList");
        DropList->setWindowFlags(Qt::Popup);
        DropList->setFrameShape(QFrame::Box);
        QPalette pal = DropList->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
        DropList->setPalette(pal);
        DropList->setFocusPolicy(Qt::StrongFocus);
        DropList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const auto& list = Parameter->GetLookUpList();
        int widest = 0;
        const QFontMetrics fm(DropList->font());
        for (size_t i = 0; i < list.size(); ++i) {
            const QString name = Q(Parameter->GetLookUpName(int(i)));
            DropList->addItem(name);
            widest = std::max(widest, fm.horizontalAdvance(name));
        }
        const int lines = int(list.size());
        const int rowH = lines > 0 ? DropList->sizeHintForRow(0) : fm.height();
        // Room for the widest name, plus 30 pixels when more than 7 rows bring a scroll bar and 10
        // otherwise, plus the frame. Example: widest 80, 10 items, frame 1 gives 112. The list is
        // never narrower than the editor.
        const int needed = widest + (lines > 7 ? 30 : 10) + 2 * DropList->frameWidth();
        DropWidth = std::max(width(), needed);
        DropList->resize(DropWidth, rowH * std::min(lines, 7) + 2 * DropList->frameWidth());
        DropList->installEventFilter(this);
        DropList->viewport()->installEventFilter(this);
        // Row changes from keys call ComboClick(true), which returns while the list is visible, so
        // moving the highlight does not commit.
        connect(DropList, &QListWidget::currentRowChanged, this, [this] { ComboClick(true); });
    } else {
        DropList->resize(DropWidth, DropList->height());
    }
    QPoint at = mapToGlobal(QPoint(Ctl3D ? -2 : 0, height()));
    DropList->move(at);
    {
        // The signal is blocked so that setting the starting row does not reach ComboClick.
        const QSignalBlocker block(DropList);
        DropList->setCurrentRow(ListIndex >= 0 && ListIndex < DropList->count() ? ListIndex : -1);
    }
    DropList->show();
    DropList->setFocus(Qt::PopupFocusReason);
    update();
}

void TParEdit::CloseCombo()
{
    if (DropList) {
        DropList->hide();
        // Deleted later, because CloseCombo also runs from inside the list's own events through
        // the event filter.
        DropList->deleteLater();
        DropList = nullptr;
    }
}

// Takes the highlighted row as the new value: sets the text and ListIndex, marks the editor
// modified only when the row changed, closes the list, calls OnSetText and takes the focus back.
void TParEdit::ComboClick(bool withSender)
{
    if (!DropList)
        return;
    if (DropList->isVisible() && withSender)
        return;
    const int index = DropList->currentRow();
    if (index < 0)
        return;
    QLineEdit::setText(DropList->item(index)->text());
    update();
    if (index != ListIndex)
        setModified(true);
    ListIndex = index;
    CloseCombo();
    TParamGrid* grid = Grid();
    if (OnSetText)
        OnSetText(grid ? static_cast<QObject*>(grid) : this);
    setFocus(Qt::OtherFocusReason);
}

void TParEdit::mousePressEvent(QMouseEvent* e)
{
    const bool readOnly = isReadOnly();
    // Read-only editors ignore left clicks, and right clicks are ignored everywhere, so neither
    // moves the cursor nor selects.
    if (readOnly && e->button() == Qt::LeftButton)
        return;
    if (e->button() == Qt::RightButton)
        return;
    // A plain left click on a focused list editor acts at once. An unfocused one only requests
    // focus, and focusInEvent then acts through ClickPending.
    if (HasList && e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        if (hasFocus()) {
            if (IsCheckBox)
                ChangeCheckBox();
            else
                ViewCombo();
            return;
        }
        ClickPending = true;
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QLineEdit::mousePressEvent(e);
    // In mark mode, Ctrl+Shift+click toggles the mark of the editor, or of the current cell in a
    // grid, and flags the data as modified.
    if (ParMarkMode && hasFocus() && e->button() == Qt::LeftButton &&
        (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
            (Qt::ShiftModifier | Qt::ControlModifier)) {
        if (Parameter && Parameter->DataInfo)
            Parameter->DataInfo->Modified = true;
        if (TParamGrid* grid = Grid()) {
            grid->ChangeMarked();
        } else {
            Marked = !Marked;
            update();
            if (Marked)
                setModified(true);
        }
    }
}

void TParEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    // No word selection by double-click in list or read-only editors.
    if (HasList || isReadOnly())
        return;
    QLineEdit::mouseDoubleClickEvent(e);
}

void TParEdit::mouseMoveEvent(QMouseEvent* e)
{
    // No hint while this editor has focus or its list exists; outside a grid, the hint for cut-off
    // text comes from HintWin.
    if (HintWin) {
        if ((HasList && DropList) || QApplication::focusWidget() == this)
            HintWin->HideHintWin();
        else if (!Grid())
            HintWin->ParEditMouseMove(this, e->modifiers(), int(e->position().x()), int(e->position().y()));
    }
    QLineEdit::mouseMoveEvent(e);
}

// Outside mark mode every editor is active. In mark mode only a marked editor, or a marked current
// cell in a grid, is checked and written.
bool TParEdit::Active() const
{
    if (!ParMarkMode)
        return true;
    if (TParamGrid* grid = Grid())
        return grid->IsCellMarked(grid->Col(), grid->Row());
    return Marked;
}

// Returns true when the value is refused, after showing a message, and false when it was accepted
// and written. The checks run in order: number range, minimum length, then codes that must differ.
// Only after these is a modified, active value written with 'W' and reloaded through SetText.
bool TParEdit::ErrorCheck()
{
    if (!Parameter)
        return false;
    const bool active = Active();
    QString t = text();
    bool refused = false;
    // 1. Value range.
    const bool numeric = Parameter->DataType == dtInteger ||
                         (Parameter->Range.size() == 1 && Parameter->Range[0] == "[0-9]" && Parameter->MaxValue > 0);
    // An empty numeric field is taken as 0 and marked modified, so the zero is written.
    if (numeric && !HasList) {
        if (t.isEmpty()) {
            t = "0";
            QLineEdit::setText(t);
            setModified(true);
        }
        const auto v = StrToIntChecked(t.toStdString());
        if (!v) {
            // Not a number at all: the value message names the text itself.
            Message(FillMessage(ParEditMessages[2], {t, QString::number(Parameter->MinValue),
                                                     QString::number(Parameter->MaxValue)}));
            return true;
        }
        // Out-of-range values are refused only when active. A text that is not a number at all is
        // refused even when inactive.
        if ((*v > Parameter->MaxValue || *v < Parameter->MinValue) && active) {
            Message(FillMessage(ParEditMessages[2], {QString::number(*v), QString::number(Parameter->MinValue),
                                                     QString::number(Parameter->MaxValue)}));
            refused = true;
        }
    }
    // 2. Minimum length.
    if (!refused && Parameter->MinLength != 0 && !t.isEmpty() && t.size() < Parameter->MinLength && active) {
        // MinLenMsgIndex is clamped to the table's 0..6.
        Message(ParEditMessages[std::clamp(MinLenMsgIndex, 0, 6)]);
        refused = true;
    }
    // 3. Codes that must differ.
    if (!refused && DifferIndex != 0 && !t.isEmpty() && active) {
        // The low byte of DifferIndex picks the comparison; bit 0x100 compares the stored values
        // of the other rows instead of the shown texts.
        const int mode = DifferIndex & 0xFF;
        const bool valueMode = (DifferIndex & 0x100) != 0;
        const int dupIndex = std::min(MinLenMsgIndex + 2, 6);
        TParamGrid* grid = Grid();
        if (grid) {
            const int col = grid->Col();
            // Row 0 is skipped, as is the row being edited; in mark mode unmarked rows are skipped
            // too.
            for (int r = 1; r < grid->rowCount() && !refused; ++r) {
                if (r == grid->Row())
                    continue;
                if (ParMarkMode && !grid->IsCellMarked(col, r))
                    continue;
                QString other;
                if (valueMode) {
                    std::string v;
                    if (Parameter->UpdValues(v, r, 'R') != ParamStatus::Ok)
                        continue;
                    other = Q(v);
                } else {
                    other = grid->Cell(col, r);
                }
                const qsizetype a = t.size();
                const qsizetype b = other.size();
                bool dup;
                // Mode 'e' compares over the shorter length, skipping empty others and a text that
                // reads as 0. Modes 'f' and 'g' compare over the shorter length as well, and 'g'
                // only when both have at least 3 characters. Example: "123" against "12" compares
                // "12" with "12" and is refused. Other modes need equal texts.
                if (mode == 'e') {
                    if (b == 0 || StrToIntChecked(t.toStdString()) == 0)
                        continue;
                    dup = t.left(std::min(a, b)) == other.left(std::min(a, b));
                } else if (mode == 'f' || mode == 'g') {
                    if (b == 0)
                        continue;
                    if (mode == 'g' && (a < 3 || b < 3))
                        continue;
                    dup = t.left(std::min(a, b)) == other.left(std::min(a, b));
                } else {
                    dup = t == other;
                }
                if (dup) {
                    // The message names this editor's text for 'f' and 'g', and the other row's
                    // value otherwise.
                    const QString shown = (mode == 'f' || mode == 'g') ? t : other;
                    Message(FillMessage(ParEditMessages[dupIndex], {shown}));
                    refused = true;
                }
            }
        } else if (QWidget* parent = parentWidget()) {
            // Outside a grid, only sibling editors with the same mode are compared, always for an
            // exact match.
            for (TParEdit* other : parent->findChildren<TParEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (other == this || (other->DifferIndex & 0xFF) != mode)
                    continue;
                if (ParMarkMode && !other->Marked)
                    continue;
                QString o;
                if (valueMode && other->Parameter) {
                    // The other editor's own item, by its ParamIndex.
                    std::string v;
                    if (other->Parameter->UpdValues(v, other->ParamIndex, 'R') != ParamStatus::Ok)
                        continue;
                    o = Q(v);
                } else {
                    o = other->text();
                }
                if (o == t) {
                    Message(FillMessage(ParEditMessages[dupIndex], {t}));
                    refused = true;
                    break;
                }
            }
        }
    }
    if (refused)
        return true;
    // An unchanged value passes without a write or a reload.
    if (!isModified())
        return false;
    if (active) {
        if (BeforeUpdate) {
            // CancelUpdate is cleared before the hook, so only this call's hook can cancel the
            // write; a cancel counts as refused.
            CancelUpdate = false;
            TParamGrid* grid = Grid();
            BeforeUpdate(grid ? static_cast<QObject*>(grid) : this, t);
            if (CancelUpdate)
                return true;
        }
        // The lookup index is handed over before the write, so a list value is stored by its
        // index.
        Parameter->LookUpIndex = ListIndex;
        std::string value = t.toStdString();
        const ParamStatus s = Parameter->UpdValues(value, ParamIndex, 'W');
        if (s == ParamStatus::NotANumber || s == ParamStatus::DoesNotFit) {
            Message(FillMessage(ParEditMessages[2], {t, QString::number(Parameter->MinValue),
                                                     QString::number(Parameter->MaxValue)}));
            return true;
        }
        if (s == ParamStatus::NotRepresentable || s == ParamStatus::EmptyText) {
            Message(FillMessage(ParEditMessages[1], {t}));
            return true;
        }
    }
    // Reloads the stored value so the editor shows it as stored. An inactive modified value is not
    // written, and this reverts it.
    SetText();
    return false;
}

// Writes the current text and lookup index with no checks, hooks or messages; the write's status
// is not looked at.
void TParEdit::UpdateParamValue()
{
    if (!Parameter)
        return;
    Parameter->LookUpIndex = ListIndex;
    std::string value = text().toStdString();
    Parameter->UpdValues(value, ParamIndex, 'W');
}

// Refreshes ListIndex from a read of the item without touching the shown text.
void TParEdit::UpdateListIndex()
{
    if (!Parameter || !Parameter->DataInfo || !Parameter->DataInfo->HasData())
        return;
    std::string value;
    Parameter->UpdValues(value, ParamIndex, 'R');
    ListIndex = Parameter->LookUpIndex;
}

} // namespace nv::comp
