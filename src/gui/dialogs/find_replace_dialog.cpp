/*
 * Previews a text replacement across record names and writes it only on request. The dialog
 * recomputes its preview through find_name_replacements() at every change of its inputs, and fills
 * the table, the summary and the button state from that one list. Accepting only closes the
 * dialog: the new names reach the codeplug when a list of changes is passed to
 * apply_name_replacements(). Both functions work without the dialog.
 */
#include "gui/dialogs/find_replace_dialog.h"

#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/record_layout.h"

#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv8m {

namespace {

// Adds an entry to `out` when the replacement really alters the name. `width` is the size of the
// name field in bytes, not characters. A name that cannot be stored is still added, with its
// problem, so that the preview can show it.
void consider(std::vector<NameReplacement>& out, const RecordRef& ref, int width, const QString& find,
              const QString& replace, Qt::CaseSensitivity cs) {
    if (!ref.name.contains(find, cs)) return;
    QString after = ref.name;
    // Replaces every occurrence without searching the inserted text again: "a" by "aa" turns "bab"
    // into "baab".
    after.replace(find, replace, cs);
    // A match may still change nothing: finding "rep" without regard to case and replacing it by
    // "Rep" leaves "Rep 1" as it is.
    if (after == ref.name) return;
    NameReplacement change{ref, after, QString()};
    // Measured in encoded form, since that is what the field has to hold. With a width of 10, a
    // name of 12 encoded bytes gives "12 bytes, the field holds 10".
    const qsizetype size = encoded_text_size(after);
    if (size > width)
        change.problem = QStringLiteral("%1 bytes, the field holds %2").arg(size).arg(width);
    else if (is_blank_text(after, width))
        change.problem = QStringLiteral("the name would be empty");
    out.push_back(std::move(change));
}

}  // namespace

std::vector<NameReplacement> find_name_replacements(const Codeplug& codeplug, const QString& find,
                                                    const QString& replace, Qt::CaseSensitivity cs) {
    std::vector<NameReplacement> out;
    // Every string contains the empty one, so without this check all names would be considered.
    if (find.isEmpty()) return out;
    for (const ChannelPtr& c : codeplug.get_active_channels())
        consider(out, ref_of(*c), channel_map::NAME_SIZE, find, replace, cs);
    for (const ContactPtr& c : codeplug.get_active_contacts())
        consider(out, ref_of(codeplug, *c), contact_map::NAME_SIZE, find, replace, cs);
    for (const GroupListPtr& g : codeplug.get_active_group_lists())
        consider(out, ref_of(codeplug, *g), group_list_map::NAME_SIZE, find, replace, cs);
    for (const ZonePtr& z : codeplug.get_active_zones())
        consider(out, ref_of(codeplug, *z), zone_map::NAME_SIZE, find, replace, cs);
    return out;
}

// Works in two passes, so that one entry with a problem stops the whole list before any name is
// written. It relies on the `problem` texts and does not measure the names again. The names go
// straight into the records; an undo step comes only from CodeplugDocument::commit().
std::vector<NameReplacement> apply_name_replacements(Codeplug& codeplug, const std::vector<NameReplacement>& changes) {
    std::vector<NameReplacement> refused;
    for (const NameReplacement& change : changes)
        if (!change.problem.isEmpty()) refused.push_back(change);
    if (!refused.empty()) return refused;
    // Records are looked up again by uuid, because an entry holds a reference by value and no
    // pointer. An entry whose lookup gives null is passed over.
    for (const NameReplacement& change : changes) {
        const QString& uuid = change.record.uuid;
        switch (change.record.kind) {
            case RecordKind::CHANNEL:
                if (const ChannelPtr c = codeplug.get_channel(uuid)) c->name = change.after;
                break;
            case RecordKind::CONTACT:
                if (const ContactPtr c = codeplug.get_contact(uuid)) c->name = change.after;
                break;
            case RecordKind::GROUP_LIST:
                if (const GroupListPtr g = codeplug.get_group_list(uuid)) g->name = change.after;
                break;
            case RecordKind::ZONE:
                if (const ZonePtr z = codeplug.get_zone(uuid)) z->name = change.after;
                break;
            // find_name_replacements() makes no entries of other kinds.
            default: break;
        }
    }
    // Empty here, which tells the caller that no entry was refused.
    return refused;
}

// Keeps a reference to the codeplug and reads it at each update, so the codeplug must outlive the
// dialog.
FindReplaceDialog::FindReplaceDialog(QWidget* parent, const Codeplug& codeplug) : QDialog(parent), _codeplug(codeplug) {
    setWindowTitle("Find and Replace in Names");
    setObjectName("find_replace_dialog");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    _find = new QLineEdit(this);
    _find->setObjectName("find_edit");
    _replace = new QLineEdit(this);
    _replace->setObjectName("replace_edit");
    _case = new QCheckBox("Match case", this);
    _case->setObjectName("case_check");
    form->addRow("Find:", _find);
    form->addRow("Replace with:", _replace);
    form->addRow(QString(), _case);
    layout->addLayout(form);
    auto* note = new QLabel("Looks in the names of channels, contacts, group lists and zones.", this);
    set_themed_style(note, [] { return hint_style(); });
    layout->addWidget(note);
    _table = new QTableWidget(this);
    _table->setObjectName("preview_table");
    // Names fit their columns; the problem takes what is left.
    setup_list_table(_table, {"Record", "Name", "New Name", "Problem"}, 3);
    layout->addWidget(_table, 1);
    _summary = new QLabel(this);
    _summary->setObjectName("summary_label");
    _summary->setWordWrap(true);
    layout->addWidget(_summary);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    _replace_button = buttons->addButton("Replace All", QDialogButtonBox::AcceptRole);
    _replace_button->setObjectName("replace_button");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(_find, &QLineEdit::textChanged, this, &FindReplaceDialog::_update);
    connect(_replace, &QLineEdit::textChanged, this, &FindReplaceDialog::_update);
    connect(_case, &QCheckBox::toggled, this, &FindReplaceDialog::_update);
    // No signal has fired yet, so this first call sets the hint text and turns the button off.
    _update();
    place_on_screen(this, QSize(760, 520));
}

// The setters change the widgets, whose signals run _update(), so the preview is current again
// when they return.
void FindReplaceDialog::set_find(const QString& text) { _find->setText(text); }
void FindReplaceDialog::set_replace(const QString& text) { _replace->setText(text); }
void FindReplaceDialog::set_case_sensitive(bool on) { _case->setChecked(on); }
QString FindReplaceDialog::find_text() const { return _find->text(); }
QString FindReplaceDialog::replace_text() const { return _replace->text(); }
Qt::CaseSensitivity FindReplaceDialog::case_sensitivity() const {
    return _case->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}
bool FindReplaceDialog::can_replace() const { return _replace_button->isEnabled(); }
QString FindReplaceDialog::summary() const { return _summary->text(); }

// Rebuilds the preview from the live names instead of adjusting the old one, so the rows, the
// counts and the button agree with each other.
void FindReplaceDialog::_update() {
    _preview = find_name_replacements(_codeplug, find_text(), replace_text(), case_sensitivity());
    _table->setRowCount(int(_preview.size()));
    int problems = 0;
    for (int row = 0; row < int(_preview.size()); ++row) {
        const NameReplacement& change = _preview[size_t(row)];
        // "Channel 9", as the Problems panel names a record in its Record column.
        QString record = QStringLiteral("%1 %2").arg(kind_text(change.record.kind)).arg(change.record.number);
        // The format always leaves at least the space between its markers, so index 0 exists.
        record[0] = record[0].toUpper();
        const QStringList cells{record, change.record.name, change.after, change.problem};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (!change.problem.isEmpty()) item->setForeground(QColor(error_color()));
            // The table takes ownership of the item and deletes the one that was in the cell, so
            // rows left from the last preview need no clearing.
            _table->setItem(row, column, item);
        }
        problems += change.problem.isEmpty() ? 0 : 1;
    }
    fit_columns(_table);
    // Tested first because an empty search text also gives an empty preview, and would otherwise
    // read as a search without a match.
    if (find_text().isEmpty())
        _summary->setText("Type the text to find.");
    else if (_preview.empty())
        _summary->setText("No name holds this text.");
    else if (problems > 0)
        _summary->setText(QStringLiteral("%1 name(s) would change, but %2 would not fit their field: shorten the "
                                         "replacement to replace them.")
                              .arg(_preview.size())
                              .arg(problems));
    else
        _summary->setText(QStringLiteral("%1 name(s) will change.").arg(_preview.size()));
    // One problem blocks the whole list, as in apply_name_replacements(): with five changed names
    // of which one is too long, the button stays off.
    _replace_button->setEnabled(!_preview.empty() && problems == 0);
}

}  // namespace kv8m
