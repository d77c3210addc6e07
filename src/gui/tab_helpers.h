// Small pieces that several editor tabs build the same way.
#pragma once

#include "gui/codeplug_document.h"

#include <QAbstractItemView>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>
#include <QValidator>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QSplitter;
class QTableView;
class QTableWidget;

namespace kv8m {

struct ChannelCsvImportResult;

// ---- texts that end in a fixed-width field ----

// Takes what fits `width` bytes of the codeplug's text encoding (encoded_text_size)
// and refuses the keystroke or paste that would not.
class EncodedTextValidator : public QValidator {
    Q_OBJECT
public:
    explicit EncodedTextValidator(int width, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    int width() const { return _width; }

private:
    int _width;
};

// True when the text would be stored as an empty name (blank, or nothing the field
// can hold): the reader then takes the record for an empty slot.
bool is_blank_text(const QString& text, int width);

// What is wrong with a text for a fixed-width field, for the field's tooltip: "" when
// nothing is; the blank message when `required` and blank; otherwise the characters
// GBK lacks and what becomes of them.
QString text_field_problem(const QString& text, int width, bool required,
                           const QString& blank_message = QStringLiteral("Name cannot be empty"));

// The question asked before texts with characters GBK lacks are saved or written:
// how many there are, the first `listed` of `lines` (each "what: characters"), then
// "... and {n} more ({rest_hint})" and whether to replace them. Its answers are
// Replace, as typed, and Cancel.
QString radio_lacks_question(const QStringList& lines, int listed, const QString& rest_hint);

// Marks a line edit as holding a problem (warning colour, the problem as tooltip and
// the "text_problem" property) or, with an empty problem, clears the mark.
void mark_field(QLineEdit* edit, const QString& problem);

// Limits a line edit by the encoded size of its text and keeps its mark up to date
// as the user types. `required` fields are marked when blank with `blank_message`.
void watch_text_field(QLineEdit* edit, int width, bool required = false,
                      const QString& blank_message = QStringLiteral("Name cannot be empty"));
// Brings the mark of a watched field up to date after its text was set with its
// signals blocked (a form loading a record); nothing for a field not watched.
void remark_text_field(QLineEdit* edit);

// Cell editor of a table column that ends in a fixed-width field: a line edit
// watched as watch_text_field does.
class EncodedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    EncodedTextDelegate(int width, bool required, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int _width;
    bool _required;
};

// ---- lists and spin boxes ----

// Shows a stored value in a list filled from an option table. When no item has it,
// an item "Other ({value})" is added for it, so the list shows what is stored and
// the next store keeps it unless the user picks another item. Such an item is
// removed again when the list shows a value of its own.
void show_stored_value(QComboBox* combo, const QVariant& value);
// The same for a list of texts without item data (the tone lists): a text the list
// lacks is added as an item of its own.
void show_stored_text(QComboBox* combo, const QString& text);

// Lists and spin boxes under `root` take the mouse wheel only while they have the
// focus; otherwise the wheel scrolls the page they are on. Call once the controls
// exist.
void guard_wheel(QWidget* root);

// Makes a list searchable: the user may type, nothing typed becomes an item, and the
// completer matches any part of an item, in any case. When the list loses the focus
// it shows its current entry again, never text left over from typing: typed text
// that names an entry (in any case) chooses that entry first.
void make_searchable(QComboBox* combo);

// A list whose entries may be longer than the list is wide: every entry carries its
// whole text as tooltip, and so does the list for the entry it shows. Call again
// after refilling the list.
void show_full_texts(QComboBox* combo);
// Gives a combo box these entries (text, data) and their full texts: when it already
// lists the same data in the same order only the texts that differ change, so a
// rename among two thousand entries does not rebuild the list.
void set_combo_entries(QComboBox* combo, const QList<std::pair<QString, QString>>& entries);

// ---- following a change ----

// The records of `kind` that `change` changed in place, for a table that lists the
// records that are not empty, in list order: their uuids, when the table keeps every
// row (none came, went or moved, none became listed or unlisted, not too many to look
// up one by one); nullopt when the table is to be read again. `listed(uuid)`: the
// record is there and not empty; `row_of(uuid)`: its row in the table, or -1.
std::optional<QStringList> changed_in_place(const CodeplugChange& change, RecordKind kind,
                                            const std::function<bool(const QString&)>& listed,
                                            const std::function<int(const QString&)>& row_of);

// ---- forms ----

// The rule for a form that shows no record: every input under `root` shows nothing
// (line edits and editable lists are emptied, lists show no entry, spin boxes no
// number, check boxes are unticked), with their signals blocked, so nothing of the
// record shown before stays visible. Enabling the form is the caller's business.
void clear_form(QWidget* root);

// Gives the labels of all these forms one width, the widest label's, so that their
// fields start at the same x although each form sits in a box of its own.
void align_form_labels(const QList<QFormLayout*>& forms);

// Group boxes holding forms, flowed top to bottom into as many columns as the width
// takes (at most `max_columns`), in their order and with the columns' heights
// balanced; within a column every label has the same width.
class FormColumns : public QWidget {
    Q_OBJECT
public:
    explicit FormColumns(int max_columns, QWidget* parent = nullptr);
    // Takes the box (and its form, the box's layout) in order.
    void add_group(QGroupBox* group);

    int column_count() const { return _columns; }
    // The columns a width takes, and the size the boxes need in that many columns.
    int columns_for_width(int width) const;
    QSize size_for_columns(int columns) const;
    // The boxes of each column, left to right.
    QList<QList<QGroupBox*>> column_groups() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int _column_width() const;
    QList<QList<QGroupBox*>> _split(int columns) const;
    void _flow(int columns);

    int _max_columns;
    int _columns = 0;
    QList<QGroupBox*> _groups;
    QHBoxLayout* _row = nullptr;
};

// ---- windows on the screen ----

// What a window manager adds around a window, allowed for when a window is placed
// before it is shown (its own frame is not known until then).
inline constexpr QMargins WINDOW_FRAME_ALLOWANCE{8, 32, 8, 8};

// The window rectangle (frame not included) nearest to `wanted` whose window and
// frame lie within `available`: moved in, and shrunk when it is too large.
QRect fit_to_screen(const QRect& wanted, const QRect& available);

// Sizes a dialog to `wanted`, or as much of it as its screen takes, and centres it
// over its parent (or on the screen), within the screen. Call before showing it.
void place_on_screen(QWidget* window, QSize wanted);

// ---- channel CSV import ----

// Asks how to import channels; "replace", "append", "update", or "" when the user cancelled.
QString ask_channel_csv_mode(QWidget* parent);
// The closing box of an import: information when every row was taken as written,
// a warning listing the first problems otherwise.
void report_channel_csv_import(QWidget* parent, const ChannelCsvImportResult& result);

// Text shown bold in a rich-text label, with its markup characters escaped.
QString bold(const QString& text);

// Sets a flag for the lifetime of the guard and restores its previous value, also
// when the guarded code throws.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : _flag(flag), _previous(flag) { _flag = true; }
    ~FlagGuard() { _flag = _previous; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& _flag;
    bool _previous;
};

// ---- tables ----

// The rows every table of the editor has: compact (the font's height and a small
// margin), without row numbers, one line of text each.
void setup_table_rows(QTableView* table);

// Columns that fit their contents, measured when the caller says rather than at
// every change of a cell: a column in ResizeToContents mode measures every row again
// after each change, which costs tens of milliseconds with a thousand rows. Every
// column but `stretch_column` (which takes the remaining width) gets a fixed width;
// fit_columns measures them all (after the rows were rebuilt), widen_columns_for_row
// widens those one row no longer fits in (after one row changed).
void set_fitted_columns(QTableView* table, int stretch_column);
void fit_columns(QTableView* table);
void widen_columns_for_row(QTableView* table, int row);

// Sets up the table of a list tab: these column headers, whole rows (one at a time,
// or as `selection` says), read-only unless the caller sets edit triggers, compact
// rows without numbers; every column fits its contents but the name column, which
// takes the remaining width.
void setup_list_table(QTableWidget* table, const QStringList& headers, int name_column,
                      QAbstractItemView::SelectionMode selection = QAbstractItemView::SingleSelection);

// The same for a table over a model: whole rows (one at a time, or as `selection`
// says), read-only unless the caller sets edit triggers, compact rows; every column
// fits its contents but the name column, which takes the remaining width (section
// by section, so a change in the name column measures no column again).
void setup_list_view(QTableView* table, QAbstractItemModel* model, int name_column,
                     QAbstractItemView::SelectionMode selection = QAbstractItemView::SingleSelection);

// Makes the row current and the only selected one, as a click does; -1 (or a row
// the table does not have) leaves no row current or selected.
void set_current_table_row(QTableWidget* table, int row);
void set_current_table_row(QTableView* table, int row);
// Text of a cell, "" where the table has no item.
QString table_cell_text(const QTableWidget* table, int row, int column);

// A table cell that can be shaded. Its background is the table's alternate-base
// colour at the moment it is painted, so a theme change repaints it in the new
// colour; an unshaded cell has the table's own background.
class ShadedItem : public QTableWidgetItem {
public:
    // Where the item keeps whether it is shaded (so that a change repaints the cell).
    static constexpr int SHADED_ROLE = Qt::UserRole + 78;

    explicit ShadedItem(const QString& text = QString(), bool shaded = false);
    void set_shaded(bool shaded) { setData(SHADED_ROLE, shaded); }
    bool shaded() const { return QTableWidgetItem::data(SHADED_ROLE).toBool(); }
    QVariant data(int role) const override;
    QTableWidgetItem* clone() const override { return new ShadedItem(*this); }
};
// The shaded item of a table cell, made (empty) when the cell has none yet.
ShadedItem* shaded_cell(QTableWidget* table, int row, int column);

// Fills a tab with a horizontal splitter, list on one side and details on the
// other, inside a small margin.
QSplitter* make_tab_splitter(QWidget* tab);

// Puts both sides into the splitter with these stretch factors; the splitter, not
// the sides' minimum widths, decides how wide each side is.
void add_splitter_sides(QSplitter* splitter, QWidget* left, QWidget* right, int left_stretch, int right_stretch);

}  // namespace kv8m
