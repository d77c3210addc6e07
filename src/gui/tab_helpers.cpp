/*
 * Shared pieces for the editor's tabs and dialogs: text fields judged by how the radio stores
 * them, lists and spin boxes that behave inside forms, boxes flowing into columns, window
 * placement, the channel import questions and table setup. Much of the state sits on the widgets
 * themselves, as dynamic properties and item roles, so a later call can find what an earlier one
 * set up: clear_form, for one, reads marks left by mark_field and show_full_texts. The guards and
 * validators are children of the widgets they serve and are destroyed with them. Set a control up
 * first and fill it afterwards, since several helpers act only on what exists when they are
 * called.
 */
#include "gui/tab_helpers.h"

#include "gui/prompts.h"
#include "gui/theme.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/codecs.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSizePolicy>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <climits>
#include <memory>

namespace kv8m {

namespace {

// Marks an item added by show_stored_value.
constexpr int STORED_VALUE_ROLE = Qt::UserRole + 77;

// Sends the wheel of an unfocused list or spin box on to the page it sits on.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true keeps the wheel from the control, so scrolling a page past a list or spin box
    // cannot change its value. A control that has the focus gets its wheel as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->hasFocus()) return false;
        // The page the control sits on scrolls instead. Without a scroll area around
        // it the event is only ignored, and Qt offers it to the parents.
        event->ignore();
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                // The viewport gets a copy, and its verdict is carried back to the original event,
                // so Qt learns whether the page used the wheel. Only the nearest scroll area is
                // tried.
                const std::unique_ptr<QEvent> copy(event->clone());
                QCoreApplication::sendEvent(area->viewport(), copy.get());
                event->setAccepted(copy->isAccepted());
                break;
            }
        }
        return true;
    }
};

// Puts an editable list back to its current entry when it loses the focus (see
// make_searchable).
class SearchableGuard : public QObject {
public:
    explicit SearchableGuard(QComboBox* combo) : QObject(combo), _combo(combo) {}

protected:
    // A typed text that names an entry, whatever its case, chooses that entry; anything else is
    // undone. With "Alpha" current and "Beta" in the list, leaving the field with "beta" selects
    // Beta, while "bet" puts "Alpha" back.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::FocusOut) return false;
        // The list's own popup and the completer's take the focus only for a while.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
        const QString typed = _combo->currentText().trimmed();
        // An emptied field looks up nothing, so it goes back to the current entry and does not
        // select an entry with an empty text.
        const int named = typed.isEmpty() ? -1 : _combo->findText(typed, Qt::MatchFixedString);
        if (named >= 0 && named != _combo->currentIndex()) _combo->setCurrentIndex(named);
        const int current = _combo->currentIndex();
        // With no current entry (index -1) the field is emptied, so leftover typing cannot pass
        // for a choice.
        if (_combo->currentText() != _combo->itemText(current))
            _combo->setEditText(current >= 0 ? _combo->itemText(current) : QString());
        // The event is passed on in every case: the combo box and its line edit still have to
        // handle the loss of focus themselves.
        return false;
    }

private:
    QComboBox* _combo;
};

}  // namespace

// ---- texts ---------------------------------------------------------------------------

EncodedTextValidator::EncodedTextValidator(int width, QObject* parent) : QValidator(parent), _width(width) {}

// The limit is on the encoded size, not on the number of characters. Invalid, unlike Intermediate,
// makes the line edit refuse the keystroke at once, so typing cannot take the text over the width.
QValidator::State EncodedTextValidator::validate(QString& input, int&) const {
    return encoded_text_size(input) <= _width ? Acceptable : Invalid;
}

// Judged by what would be read back from a field of this width, so a text that is not empty here
// still counts as blank when nothing of it comes back.
bool is_blank_text(const QString& text, int width) { return fixed_text_read_back(text, width).isEmpty(); }

// An empty result means there is nothing to report. A blank required text is reported first, and
// the character check is then skipped.
QString text_field_problem(const QString& text, int width, bool required, const QString& blank_message) {
    if (required && is_blank_text(text, width)) return blank_message;
    const QStringList missing = gbk_missing_characters(text);
    if (missing.isEmpty()) return QString();
    // ISO 8859-1 ends at U+00FF, so a missing character above that, or one that needs two UTF-16
    // units, has no fallback either. Of two missing characters, "ä" (U+00E4) would still be stored
    // and "ł" (U+0142) dropped.
    QStringList dropped;
    for (const QString& c : missing)
        if (c.size() > 1 || c.at(0).unicode() > 0xFF) dropped << c;
    QString problem = QStringLiteral("The radio's character set (GBK) lacks %1: this text is stored as ISO 8859-1 "
                                     "and the radio shows it differently.")
                          .arg(missing.join(QStringLiteral(", ")));
    if (!dropped.isEmpty())
        problem +=
            QStringLiteral(" %1 cannot be stored at all and is dropped.").arg(dropped.join(QStringLiteral(", ")));
    return problem;
}

QString radio_lacks_question(const QStringList& lines, int listed, const QString& rest_hint) {
    QStringList text{
        lines.size() == 1
            ? QStringLiteral("1 text has characters the radio's character set lacks.")
            : QStringLiteral("%1 texts have characters the radio's character set lacks.").arg(lines.size()),
        QStringLiteral("They are stored as ISO 8859-1 and the radio shows them as other characters:"), QString()};
    for (const QString& line : lines.mid(0, listed)) text << QStringLiteral("- ") + line;
    // With 8 lines and `listed` at 5 this adds "... and 3 more". The number is filled in before
    // the hint, so a percent sign in the hint cannot be taken for the number's place.
    if (lines.size() > listed) text << QStringLiteral("... and %1 more (%2)").arg(lines.size() - listed).arg(rest_hint);
    text << QString()
         << QStringLiteral("Replace them with the nearest letters the radio shows (ä → ae, ö → oe, ß → ss)?");
    return text.join('\n');
}

void mark_field(QLineEdit* edit, const QString& problem) {
    const QVariant shown = edit->property("text_problem");
    // The property is invalid until the first call. Without the isValid() test a first call with
    // no problem would look like no change, as an unset property also reads as an empty string.
    if (shown.isValid() && shown.toString() == problem) return;  // restyling costs: only on a change
    const bool marked = !problem.isEmpty();
    edit->setProperty("text_problem", problem);
    edit->setToolTip(problem);
    set_themed_style(edit, marked ? std::function<QString()>(field_warning_style) : std::function<QString()>());
}

// The rules are kept twice: the lambda holds them for each change of the text, the properties hold
// them for remark_text_field. Each call adds a connection with its own captured rules, so call
// this once per field. A text already in the field is not judged until it changes or is remarked.
void watch_text_field(QLineEdit* edit, int width, bool required, const QString& blank_message) {
    edit->setValidator(new EncodedTextValidator(width, edit));
    edit->setProperty("text_width", width);
    edit->setProperty("text_required", required);
    edit->setProperty("text_blank_message", blank_message);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, width, required, blank_message](const QString& text) {
        mark_field(edit, text_field_problem(text, width, required, blank_message));
    });
}

// Judges the present text again by the stored rules. This is needed after the text was set with
// signals blocked, because the textChanged handler did not run then. A field that was never
// watched is left alone.
void remark_text_field(QLineEdit* edit) {
    const QVariant width = edit->property("text_width");
    if (!width.isValid()) return;
    mark_field(edit, text_field_problem(edit->text(), width.toInt(), edit->property("text_required").toBool(),
                                        edit->property("text_blank_message").toString()));
}

EncodedTextDelegate::EncodedTextDelegate(int width, bool required, QObject* parent)
    : QStyledItemDelegate(parent), _width(width), _required(required) {}

QWidget* EncodedTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The base class picks the editor by the type of the cell's data, so it need not be a line
    // edit; other editors are returned as they are.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // This counts UTF-16 units and is only a coarse limit. The validator set by the next call
        // enforces the encoded size.
        line->setMaxLength(_width);
        watch_text_field(line, _width, _required);
    }
    return editor;
}

// ---- lists and spin boxes ----------------------------------------------------------

namespace {

// Removes the items an earlier show added, but the one that shows `keep`.
void drop_stored_items(QComboBox* combo, const std::function<bool(int)>& keep) {
    // Runs from the end because removing an item moves the later ones down by one. The list's own
    // items lack the role, read as false and stay.
    for (int i = combo->count() - 1; i >= 0; --i)
        if (combo->itemData(i, STORED_VALUE_ROLE).toBool() && !keep(i)) combo->removeItem(i);
}

void add_stored_item(QComboBox* combo, const QString& text, const QVariant& data) {
    combo->addItem(text, data);
    const int added = combo->count() - 1;
    // This role is how drop_stored_items later tells the item from those the list offers.
    combo->setItemData(added, true, STORED_VALUE_ROLE);
    combo->setItemData(added,
                       QStringLiteral("The codeplug holds a value this list does not offer; it is kept unless you "
                                      "choose another."),
                       Qt::ToolTipRole);
    // No signals are blocked here: handlers of currentIndexChanged run as for a user's choice
    // unless the caller blocks them.
    combo->setCurrentIndex(added);
}

}  // namespace

// Selects the item holding `value`, adding one if needed. In a list offering 1, 2 and 3, showing 7
// adds "Other (7)"; showing 7 again reuses that item, and showing 2 removes it and selects the
// list's own 2.
void show_stored_value(QComboBox* combo, const QVariant& value) {
    drop_stored_items(combo, [&](int i) { return combo->itemData(i) == value; });
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        add_stored_item(combo, QStringLiteral("Other (%1)").arg(value.toString()), value);
}

// The counterpart for lists known by their texts: an added item carries no data and is found again
// by its text. The match is on the exact text, so one that differs only in case gets an item of
// its own.
void show_stored_text(QComboBox* combo, const QString& text) {
    drop_stored_items(combo, [&](int i) { return combo->itemText(i) == text; });
    const int index = combo->findText(text, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        add_stored_item(combo, text, QVariant());
}

// One guard, owned by `root`, serves all controls found. Only controls that exist now are covered,
// so call this once the form is built.
void guard_wheel(QWidget* root) {
    auto* guard = new WheelGuard(root);
    QList<QWidget*> controls;
    for (QComboBox* combo : root->findChildren<QComboBox*>()) controls << combo;
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) controls << spin;
    for (QWidget* control : controls) {
        // A wheel over the control must not give it the focus (and so the wheel).
        if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
}

void make_searchable(QComboBox* combo) {
    // This creates the line edit and the default completer; before it, completer() and lineEdit()
    // would return null.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    QCompleter* completer = combo->completer();
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches the typed text anywhere in an entry. Inline completion can only extend what was
    // typed from the start, so such matches need the popup set below.
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // The list keeps the focus while its line edit is typed in; either may report
    // losing it, and putting the entry back twice does no harm.
    auto* guard = new SearchableGuard(combo);
    combo->installEventFilter(guard);
    combo->lineEdit()->installEventFilter(guard);
}

void show_full_texts(QComboBox* combo) {
    // An item that already has a tooltip keeps it, such as the explanation on a stored value.
    for (int i = 0; i < combo->count(); ++i)
        if (!combo->itemData(i, Qt::ToolTipRole).isValid()) combo->setItemData(i, combo->itemText(i), Qt::ToolTipRole);
    combo->setToolTip(combo->currentText());
    // The property makes repeated calls harmless: items and tooltip are brought up to date each
    // time, but the signal is connected once.
    if (combo->property("kv8m_full_texts").toBool()) return;
    combo->setProperty("kv8m_full_texts", true);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo] { combo->setToolTip(combo->currentText()); });
}

// When the data match one by one, only changed texts are rewritten, so the selection stays and no
// index change is signalled. Otherwise the list is rebuilt, and the caller has to choose the
// current entry again. An extra item from show_stored_value makes the counts differ, so it leads
// to a rebuild too.
void set_combo_entries(QComboBox* combo, const QList<std::pair<QString, QString>>& entries) {
    bool same = combo->count() == entries.size();
    for (int i = 0; same && i < combo->count(); ++i) same = combo->itemData(i).toString() == entries[i].second;
    if (same) {
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i) == entries[i].first) continue;
            combo->setItemText(i, entries[i].first);
            // The tooltip has to follow the text here, because show_full_texts leaves an existing
            // one alone.
            combo->setItemData(i, entries[i].first, Qt::ToolTipRole);
        }
    } else {
        combo->clear();
        for (const auto& [text, data] : entries) combo->addItem(text, data);
    }
    show_full_texts(combo);
}

// ---- following a change -------------------------------------------------------------

std::optional<QStringList> changed_in_place(const CodeplugChange& change, RecordKind kind,
                                            const std::function<bool(const QString&)>& listed,
                                            const std::function<int(const QString&)>& row_of) {
    // Each look-up walks the rows: many records at once are read again instead.
    constexpr qsizetype MOST_LOOKED_UP = 64;
    // No value tells the caller to read the whole list again; an empty list means no record of
    // this kind changed.
    if (change.list_changed(kind)) return std::nullopt;
    QStringList uuids;
    for (const RecordChange& r : change.records) {
        if (r.kind != kind) continue;
        // A record that should be listed but has no row, or has a row but should no longer be
        // listed, means rows come or go, which cannot be done in place. The 65th record of the
        // kind also ends the attempt, before it is looked up.
        if (uuids.size() == MOST_LOOKED_UP || listed(r.uuid) != (row_of(r.uuid) >= 0)) return std::nullopt;
        uuids << r.uuid;
    }
    return uuids;
}

// ---- forms ---------------------------------------------------------------------------

void clear_form(QWidget* root) {
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // The line edits inside lists and spin boxes are cleared through their owners.
        if (qobject_cast<QComboBox*>(edit->parentWidget()) || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        // With signals blocked, clearing the form does not run the handlers that react to a user's
        // edits. The same holds for the loops below.
        const QSignalBlocker blocker(edit);
        edit->clear();
        // The textChanged handler is blocked, so the mark is taken off by hand. Even a required
        // field ends up unmarked: a cleared form shows no record to complain about.
        if (edit->property("text_problem").isValid()) mark_field(edit, QString());
    }
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->clearEditText();
        // The handler that keeps this tooltip in step is blocked as well, so the old entry's text
        // would stay.
        if (combo->property("kv8m_full_texts").toBool()) combo->setToolTip(QString());
    }
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) {
        const QSignalBlocker blocker(spin);
        // At its minimum first: the step arrows then look as on a new form, not
        // enabled or not by the value of the record shown before.
        if (auto* whole = qobject_cast<QSpinBox*>(spin)) whole->setValue(whole->minimum());
        if (auto* real = qobject_cast<QDoubleSpinBox*>(spin)) real->setValue(real->minimum());
        // Comes after setValue, which would write the number back into the emptied field.
        spin->clear();
    }
    for (QCheckBox* check : root->findChildren<QCheckBox*>()) {
        const QSignalBlocker blocker(check);
        check->setChecked(false);
    }
}

void align_form_labels(const QList<QFormLayout*>& forms) {
    // Labels with size hints of 40, 65 and 52 all end up at least 65 wide, so the fields beside
    // them line up across the forms. Rows without a label widget are skipped.
    QList<QWidget*> labels;
    for (QFormLayout* form : forms)
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                labels << item->widget();
    int widest = 0;
    for (QWidget* label : labels) {
        // The width set by an earlier call is taken off before measuring, so it cannot count
        // towards the new widest label.
        label->setMinimumWidth(0);
        widest = std::max(widest, label->sizeHint().width());
    }
    for (QWidget* label : labels) label->setMinimumWidth(widest);
}

FormColumns::FormColumns(int max_columns, QWidget* parent) : QWidget(parent), _max_columns(std::max(1, max_columns)) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setAlignment(Qt::AlignTop);
}

void FormColumns::add_group(QGroupBox* group) {
    // As a child of this widget, a box outlives the column layouts that _flow deletes and
    // rebuilds.
    group->setParent(this);
    _groups << group;
    _flow(std::max(_columns, 1));
}

QList<QList<QGroupBox*>> FormColumns::_split(int columns) const {
    // The boxes keep their order; of all ways to cut the list into `columns` runs,
    // the one whose tallest column is lowest (a handful of boxes: try them all).
    const int n = int(_groups.size());
    // Each column gets at least one box, so there cannot be more columns than boxes. Without any
    // boxes the result is a single empty column.
    columns = std::clamp(columns, 1, std::max(1, n));
    QList<int> heights;
    for (QGroupBox* group : _groups) heights << group->sizeHint().height();
    QList<int> best_cuts;
    int best_height = INT_MAX;
    // Adds one cut after the last until there are enough, then measures that arrangement. Heights
    // 100, 50, 60 and 200 in two columns give 310, 260 and 210 for a cut after the first, second
    // and third box, so the third wins.
    std::function<void(int, QList<int>&)> place = [&](int start, QList<int>& cuts) {
        if (int(cuts.size()) == columns - 1) {
            int tallest = 0;
            int from = 0;
            QList<int> ends = cuts;
            ends << n;
            for (int end : ends) {
                int height = 0;
                for (int i = from; i < end; ++i) height += heights[i];
                tallest = std::max(tallest, height);
                from = end;
            }
            // Strictly lower, so among equal arrangements the first one tried stays, and the boxes
            // do not jump between equally good layouts.
            if (tallest < best_height) {
                best_height = tallest;
                best_cuts = cuts;
            }
            return;
        }
        // Starting one past the last cut keeps every run from being empty. A branch that runs out
        // of boxes before it has enough cuts records nothing.
        for (int cut = start + 1; cut < n; ++cut) {
            cuts << cut;
            place(cut, cuts);
            cuts.removeLast();
        }
    };
    QList<int> cuts;
    place(0, cuts);
    QList<QList<QGroupBox*>> split;
    int from = 0;
    // The end of the list closes the last run, so the loop needs no special case for it.
    best_cuts << n;
    for (int end : best_cuts) {
        split << _groups.mid(from, end - from);
        from = end;
    }
    return split;
}

int FormColumns::_column_width() const {
    int widest = 0;
    for (QGroupBox* group : _groups) widest = std::max(widest, group->sizeHint().width());
    return widest;
}

// Works from the size hints alone and leaves the layout as it is, so column counts can be tried
// before one is chosen. Spacing counts only between neighbours: columns of 300 and 250 with a
// spacing of 6 need 556.
QSize FormColumns::size_for_columns(int columns) const {
    const int spacing = _row->spacing();
    int width = 0;
    int height = 0;
    const QList<QList<QGroupBox*>> split = _split(columns);
    for (const QList<QGroupBox*>& column : split) {
        int column_width = 0;
        int column_height = 0;
        for (QGroupBox* group : column) {
            const QSize hint = group->sizeHint();
            column_width = std::max(column_width, hint.width());
            column_height += hint.height() + (column_height ? spacing : 0);
        }
        width += column_width + (width ? spacing : 0);
        height = std::max(height, column_height);
    }
    return QSize(width, height);
}

// Tries the most columns first. If three need 900 and two need 600, a width of 700 gives two. One
// column is the answer when nothing wider fits, even if it does not fit itself.
int FormColumns::columns_for_width(int width) const {
    for (int columns = std::min<int>(_max_columns, int(_groups.size())); columns > 1; --columns)
        if (size_for_columns(columns).width() <= width) return columns;
    return 1;
}

QList<QList<QGroupBox*>> FormColumns::column_groups() const { return _split(_columns); }

void FormColumns::_flow(int columns) {
    _columns = columns;
    while (QLayoutItem* item = _row->takeAt(0)) {
        if (QLayout* column = item->layout())
            while (QLayoutItem* inner = column->takeAt(0)) delete inner;  // the boxes stay, as children
        // A nested layout is its own layout item, so this deletes the column, which has just been
        // emptied.
        delete item;
    }
    // Label widths aligned for the old columns would swell the size hints that _split measures, so
    // they are reset before it runs.
    for (QGroupBox* group : _groups)
        for (QLabel* label : group->findChildren<QLabel*>()) label->setMinimumWidth(0);
    for (const QList<QGroupBox*>& boxes : _split(columns)) {
        auto* column = new QVBoxLayout;
        QList<QFormLayout*> forms;
        for (QGroupBox* group : boxes) {
            column->addWidget(group);
            // Only boxes laid out directly by a form layout take part in the alignment; others are
            // just placed.
            if (auto* form = qobject_cast<QFormLayout*>(group->layout())) forms << form;
        }
        column->addStretch();
        _row->addLayout(column, 1);
        // Aligned per column, so a long label in one column does not push the fields of another
        // aside.
        align_form_labels(forms);
    }
    updateGeometry();
}

QSize FormColumns::sizeHint() const { return size_for_columns(_columns); }

QSize FormColumns::minimumSizeHint() const {
    // Narrower than the columns need is allowed: the boxes then flow into fewer.
    return QSize(_column_width(), _row->minimumSize().height());
}

void FormColumns::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = columns_for_width(event->size().width());
    // _flow takes the whole layout apart and calls updateGeometry(), which can lead to another
    // resize. Acting only on a new column count spares that work and keeps the two from chasing
    // each other.
    if (columns != _columns) _flow(columns);
}

// ---- windows on the screen ---------------------------------------------------------

QRect fit_to_screen(const QRect& wanted, const QRect& available) {
    const QRect room = available.marginsRemoved(WINDOW_FRAME_ALLOWANCE);
    // Shrinking first keeps each upper limit below from falling under its lower one, which
    // std::clamp requires. In a room from 0 to 1000, a window 300 wide wanted at x = 900 moves to
    // 700.
    const QSize size = wanted.size().boundedTo(room.size());
    const int x = std::clamp(wanted.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(wanted.y(), room.top(), room.top() + room.height() - size.height());
    return QRect(QPoint(x, y), size);
}

void place_on_screen(QWidget* window, QSize wanted) {
    QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    // A window with a parent opens on the parent's screen, not always on the primary one.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // Grown to the window's minimum before centring, as the centre would be off if the window
    // turned out larger than the rectangle.
    QRect rect(QPoint(), wanted.expandedTo(window->minimumSize()).expandedTo(window->minimumSizeHint()));
    rect.moveCenter(parent ? parent->frameGeometry().center() : available.center());
    window->setGeometry(fit_to_screen(rect, available));
}

// ---- channel CSV import ----------------------------------------------------------

QString ask_channel_csv_mode(QWidget* parent) {
    // "Update existing" comes last in the list so that the answers' numbers of the
    // other choices stay as they were; the box places the buttons by their roles.
    const int answer = prompts().choice(parent, "Import CSV",
                                        "How would you like to import channels?\n\n"
                                        "\"Replace existing\" removes every channel first: zones lose their "
                                        "channel members.\n"
                                        "\"Append to end\" keeps every channel and adds the file's rows after "
                                        "the last one.\n"
                                        "\"Update existing\" changes in place the channels whose Channel Number "
                                        "the file holds, so zones, scan lists and settings keep them; the other "
                                        "rows are added at their numbers, and channels the file does not name stay.",
                                        {{"Replace existing", QMessageBox::AcceptRole},
                                         {"Append to end", QMessageBox::ActionRole},
                                         {"Cancel", QMessageBox::RejectRole},
                                         {"Update existing", QMessageBox::ActionRole}});
    // The numbers are positions in the button list above. Cancel (2) and a closed box (-1) both
    // fall through to the empty string, so a new button belongs at the end of the list.
    if (answer == 0) return QStringLiteral("replace");
    if (answer == 1) return QStringLiteral("append");
    if (answer == 3) return QStringLiteral("update");
    return QString();
}

void report_channel_csv_import(QWidget* parent, const ChannelCsvImportResult& result) {
    const QString text = channel_csv_import_summary(result);
    // Notes of a clean import are about what the codeplug now holds (names the radio
    // shows garbled): worth a warning too.
    if (result.clean() && result.notes.isEmpty())
        prompts().information(parent, "Success", text);
    else
        prompts().warning(parent, "CSV Import", text);
}

// ---- layout ------------------------------------------------------------------------

QString bold(const QString& text) { return "<b>" + text.toHtmlEscaped() + "</b>"; }

void setup_table_rows(QTableView* table) {
    table->verticalHeader()->setVisible(false);
    table->setWordWrap(false);
    // One height for all rows, taken from the font: a font 16 pixels high gives rows of 24.
    // Without word wrap one line is enough.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setHighlightSections(false);
}

void set_fitted_columns(QTableView* table, int stretch_column) {
    QHeaderView* header = table->horizontalHeader();
    // Sets every column, so it has to come before the line that makes one of them stretch. The
    // columns must already exist. Fixed columns do not follow their contents; fit_columns and
    // widen_columns_for_row do that on request.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
}

void fit_columns(QTableView* table) {
    const QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (header->sectionResizeMode(c) != QHeaderView::Stretch) table->resizeColumnToContents(c);
}

// Measures the cells of one row instead of whole columns, and only ever widens: a column of 80
// grows to 95 for a cell that needs 95 and stays at 80 for one that needs 60.
void widen_columns_for_row(QTableView* table, int row) {
    QHeaderView* header = table->horizontalHeader();
    const QAbstractItemModel* model = table->model();
    for (int c = 0; c < header->count(); ++c) {
        if (header->sectionResizeMode(c) == QHeaderView::Stretch) continue;
        const int width = table->sizeHintForIndex(model->index(row, c)).width();
        if (width > header->sectionSize(c)) header->resizeSection(c, width);
    }
}

void setup_list_table(QTableWidget* table, const QStringList& headers, int name_column,
                      QAbstractItemView::SelectionMode selection) {
    const int columns = int(headers.size());
    // The header has no sections to set modes on until the columns are created.
    table->setColumnCount(columns);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(selection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setup_table_rows(table);
    QHeaderView* header = table->horizontalHeader();
    // These columns measure themselves again as their contents change, so they need no call to
    // fit_columns.
    for (int c = 0; c < columns; ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(name_column, QHeaderView::Stretch);
}

void setup_list_view(QTableView* table, QAbstractItemModel* model, int name_column,
                     QAbstractItemView::SelectionMode selection) {
    // Comes first: the header takes its sections from the model, and setModel also gives the view
    // a new selection model, so connections to the selection belong after this call.
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(selection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setup_table_rows(table);
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < model->columnCount(); ++column)
        header->setSectionResizeMode(column,
                                     column == name_column ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

void set_current_table_row(QTableView* table, int row) {
    const QAbstractItemModel* model = table->model();
    // A row out of range, such as -1, clears both the selection and the current row. A view
    // without a model has no selection model either, hence the test in the other branch.
    if (model && row >= 0 && row < model->rowCount())
        table->selectionModel()->setCurrentIndex(model->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (table->selectionModel())
        table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
}

void set_current_table_row(QTableWidget* table, int row) {
    if (row >= 0 && row < table->rowCount())
        table->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        table->setCurrentCell(-1, -1, QItemSelectionModel::Clear);
}

QString table_cell_text(const QTableWidget* table, int row, int column) {
    // A cell that was never given an item returns null here and reads as empty text.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

ShadedItem::ShadedItem(const QString& text, bool shaded) : QTableWidgetItem(text, QTableWidgetItem::UserType) {
    if (shaded) set_shaded(true);
}

QVariant ShadedItem::data(int role) const {
    // The colour is looked up at each request and not stored in the item, so a changed palette
    // shows at the next repaint. An item not yet in a table uses the application's palette.
    if (role == Qt::BackgroundRole && shaded()) {
        const QTableWidget* table = tableWidget();
        return (table ? table->palette() : QApplication::palette()).brush(QPalette::AlternateBase);
    }
    return QTableWidgetItem::data(role);
}

ShadedItem* shaded_cell(QTableWidget* table, int row, int column) {
    // The cast fails for an empty cell and for a plain item alike. In both cases a new item goes
    // in; the table owns it and deletes the one it replaces, whose text is not carried over.
    if (auto* item = dynamic_cast<ShadedItem*>(table->item(row, column))) return item;
    auto* item = new ShadedItem();
    table->setItem(row, column, item);
    return item;
}

QSplitter* make_tab_splitter(QWidget* tab) {
    // Constructed with `tab`, the layout installs itself there, so the tab must not have a layout
    // yet.
    auto* outer = new QHBoxLayout(tab);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Horizontal, tab);
    outer->addWidget(splitter);
    return splitter;
}

void add_splitter_sides(QSplitter* splitter, QWidget* left, QWidget* right, int left_stretch, int right_stretch) {
    splitter->addWidget(left);
    splitter->addWidget(right);
    // The indexes 0 and 1 are right only if the splitter was empty before the two sides were
    // added.
    splitter->setStretchFactor(0, left_stretch);
    splitter->setStretchFactor(1, right_stretch);
    for (QWidget* side : {left, right}) {
        // QSplitter keeps the stretch factor in the widget's size policy, so the policy is read
        // after setting it and only the horizontal part is changed. A fresh policy would lose the
        // factor.
        QSizePolicy policy = side->sizePolicy();
        // Ignored makes the splitter disregard the width each side's contents ask for, so the
        // stretch factors decide the split.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        side->setSizePolicy(policy);
    }
}

}  // namespace kv8m
