// Small pieces that several editor tabs build the same way.
#pragma once

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QValidator>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QSplitter;
class QTableWidget;
class QWidget;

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

// Marks a line edit as holding a problem (warning colour, the problem as tooltip and
// the "text_problem" property) or, with an empty problem, clears the mark.
void mark_field(QLineEdit* edit, const QString& problem);

// Limits a line edit by the encoded size of its text and keeps its mark up to date
// as the user types. `required` fields are marked when blank with `blank_message`.
void watch_text_field(QLineEdit* edit, int width, bool required = false,
                      const QString& blank_message = QStringLiteral("Name cannot be empty"));

// Cell editor of a table column that ends in a fixed-width field: a line edit
// watched as watch_text_field does.
class EncodedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    EncodedTextDelegate(int width, bool required, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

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

// ---- channel CSV import ----

// Asks how to import channels; "replace", "append", or "" when the user cancelled.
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

// Sets up the table of a list tab: these column headers, whole rows, one row
// at a time, compact rows without numbers; every column fits its contents but the
// name column, which takes the remaining width.
void setup_list_table(QTableWidget* table, const QStringList& headers, int name_column);

// Fills a tab with a horizontal splitter, list on one side and details on the
// other, inside a small margin.
QSplitter* make_tab_splitter(QWidget* tab);

// Puts both sides into the splitter with these stretch factors; the splitter, not
// the sides' minimum widths, decides how wide each side is.
void add_splitter_sides(QSplitter* splitter, QWidget* left, QWidget* right, int left_stretch, int right_stretch);

}  // namespace kv8m
