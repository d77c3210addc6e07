/*
 * Runs the key tab: a table of the codeplug's keys beside a form for one of them.
 * on_selection_changed picks _current_key and load_key_details shows it; typing then writes
 * straight into that key through on_detail_changed, which holds back unusable input and commits.
 * Actions that change the list or many keys edit the codeplug, rebuild with refresh_table, and
 * then commit. A rebuild leaves nothing selected, so callers that want the same key back note its
 * uuid beforehand and call select_record afterwards.
 */
#include "gui/tabs/encryption_widget.h"

#include "gui/prompts.h"
#include "gui/record_usage.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/serializer.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

namespace {

// Asks a throwaway key, so the length rule stays in EncryptionKey.
int expected_length_for(int enc_type) {
    EncryptionKey probe;
    probe.enc_type = EncryptionType(enc_type);
    return probe.get_expected_length();
}

const char* const ALIAS_BLANK = "Alias cannot be empty";
const char* const VALUE_BLANK = "Key value cannot be empty";

}  // namespace

// ---- KeyValueValidator ---------------------------------------------------------------

KeyValueValidator::KeyValueValidator(int max_digits, QObject* parent) : QValidator(parent), _max_digits(max_digits) {}

// Rewrites the text in place: with a limit of 10, "ab 12" with the cursor at 4 becomes "AB12" with
// the cursor at 3, since "ab 1" cleans to three digits. A short value is Acceptable too, because
// the length label reports it and the user must be able to type towards the full length.
QValidator::State KeyValueValidator::validate(QString& input, int& pos) const {
    const QString cleaned = EncryptionWidget::clean_hex(input);
    // Counted after cleaning, and refused rather than cut. Nothing has been written to input or
    // pos yet, so a refused edit leaves them as they were.
    if (cleaned.size() > _max_digits) return Invalid;
    // The cursor stays behind the same digit: less the characters dropped before it.
    pos = int(EncryptionWidget::clean_hex(input.left(pos)).size());
    // Assigned last, because the cursor was worked out from the uncleaned text.
    input = cleaned;
    return Acceptable;
}

// ---- construction --------------------------------------------------------------------

EncryptionWidget::EncryptionWidget(QWidget* parent) : EditorTab(parent) {
    _build_ui();
    // Nothing is selected yet: this call puts the form into its blank, disabled state, and needs
    // the controls _build_ui made.
    on_selection_changed();
}

void EncryptionWidget::_build_ui() {
    QSplitter* splitter = make_tab_splitter(this);

    // List side.
    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    title_label = new QLabel("<b>Encryption Keys</b>", left);
    title_label->setObjectName("title_label");
    title_label->setTextFormat(Qt::RichText);
    left_layout->addWidget(title_label);

    key_table = new QTableView(left);
    key_table->setObjectName("key_table");
    _model = new EncryptionKeyModel(key_table);
    key_table->setModel(_model);
    // Many rows may be selected for Edit Selected; the form follows the current row.
    key_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    key_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    key_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setup_table_rows(key_table);
    key_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    key_table->horizontalHeader()->setSectionResizeMode(COL_ALIAS, QHeaderView::Stretch);
    key_table->horizontalHeader()->setSectionResizeMode(COL_VALUE, QHeaderView::Stretch);
    key_table->setAlternatingRowColors(false);  // banded by the model: Qt would shade rows 2, 4, 6 ...
    left_layout->addWidget(key_table);

    auto* buttons = new QHBoxLayout();
    initialize_button = new QPushButton(QStringLiteral("Initialize %1 Keys").arg(INITIAL_KEY_COUNT), left);
    initialize_button->setObjectName("initialize_button");
    initialize_button->setToolTip("Replace all keys with numbered ARC keys");
    delete_button = new QPushButton("Delete", left);
    delete_button->setObjectName("delete_button");
    buttons->addWidget(initialize_button);
    buttons->addWidget(delete_button);
    buttons->addStretch();
    left_layout->addLayout(buttons);

    // Form side.
    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    key_label = new QLabel(right);
    key_label->setObjectName("key_label");
    key_label->setTextFormat(Qt::RichText);
    key_label->setAlignment(Qt::AlignCenter);
    right_layout->addWidget(key_label);

    details_group = new QGroupBox("Key Details", right);
    details_group->setObjectName("details_group");
    auto* form = new QFormLayout(details_group);
    alias_edit = new QLineEdit(details_group);
    alias_edit->setObjectName("alias_edit");
    alias_edit->setMaxLength(ALIAS_MAX_LENGTH);
    watch_text_field(alias_edit, key_map::ALIAS_SIZE, true, ALIAS_BLANK);
    type_combo = new QComboBox(details_group);
    type_combo->setObjectName("type_combo");
    for (int type : {int(EncryptionType::ARC), int(EncryptionType::AES_128), int(EncryptionType::AES_256)})
        type_combo->addItem(get_type_name(type), type);
    value_edit = new QLineEdit(details_group);
    value_edit->setObjectName("value_edit");
    value_edit->setPlaceholderText("Enter hex value (uppercase)");
    // No character limit: a pasted value is cleaned before its length counts.
    value_validator = new KeyValueValidator(expected_length_for(0), value_edit);
    value_validator->setObjectName("value_validator");
    // The limit it was made with is only a start; load_key_details and on_type_changed set it to
    // the shown key's type.
    value_edit->setValidator(value_validator);
    length_label = new QLabel(details_group);
    length_label->setObjectName("length_label");
    length_label->setTextFormat(Qt::RichText);
    length_label->setWordWrap(true);  // a refusal says why in a sentence
    form->addRow("Key Alias:", alias_edit);
    form->addRow("Type:", type_combo);
    form->addRow("Key Value:", value_edit);
    form->addRow("Length:", length_label);
    right_layout->addWidget(details_group);

    help_label = new QLabel("<i>Key value lengths:</i><br>• ARC: 10 hex characters (5 bytes)<br>"
                            "• AES-128: 32 hex characters (16 bytes)<br>• AES-256: 64 hex characters (32 bytes)",
                            right);
    help_label->setObjectName("help_label");
    help_label->setTextFormat(Qt::RichText);
    help_label->setWordWrap(true);
    right_layout->addWidget(help_label);
    right_layout->addStretch();

    add_splitter_sides(splitter, left, right, 2, 1);
    // The length label's colours are the theme's of the moment.
    follow_theme(this, [this] { _update_length_label(_length_problem); });

    add_where_used_action(key_table, [this] { show_where_used(); });
    auto* bulk = new QAction("Edit Selected...", key_table);
    bulk->setObjectName("edit_selected_action");
    bulk->setShortcut(QKeySequence("Ctrl+E"));
    // Works while the table or a child of it has the focus, so Ctrl+E in the form's fields does
    // not open the bulk edit.
    bulk->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(bulk, &QAction::triggered, this, &EncryptionWidget::edit_selected);
    key_table->addAction(bulk);

    // Connected after setModel, which gives the view a new selection model; a later setModel would
    // leave this connection on the old one.
    connect(key_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &EncryptionWidget::on_selection_changed);
    connect(alias_edit, &QLineEdit::textChanged, this, &EncryptionWidget::on_detail_changed);
    connect(value_edit, &QLineEdit::textChanged, this, &EncryptionWidget::on_detail_changed);
    connect(type_combo, &QComboBox::currentIndexChanged, this, &EncryptionWidget::on_type_changed);
    connect(initialize_button, &QPushButton::clicked, this, &EncryptionWidget::initialize_keys);
    connect(delete_button, &QPushButton::clicked, this, &EncryptionWidget::delete_key);
}

// ---- contract ------------------------------------------------------------------------

void EncryptionWidget::load_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    refresh_table();
}

void EncryptionWidget::refresh_table() {
    {
        // Clearing and resetting would otherwise run on_selection_changed in the middle, against a
        // row list that is only partly replaced. It is called once at the end instead.
        const QSignalBlocker blocker(key_table->selectionModel());
        key_table->clearSelection();
        if (_model->codeplug() != _codeplug)
            _model->set_codeplug(_codeplug);
        else
            _model->reload();
        key_table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    // No row is current after a rebuild.
    on_selection_changed();
}

QString EncryptionWidget::get_type_name(int enc_type) { return EncryptionKeyModel::type_name(enc_type); }

// Drops whatever is not a hex digit instead of refusing it: "0x1f g2" gives "01F2". The 0 of a
// "0x" prefix is a digit and stays.
QString EncryptionWidget::clean_hex(const QString& text) {
    QString out;
    for (const QChar c : text.toUpper())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            out.append(c);
    return out;
}

// Ten digits wide, the ARC length, with zeros in front: n = 26 gives "000000001A".
QString EncryptionWidget::initial_key_value(int n) {
    return QStringLiteral("%1").arg(n, 10, 16, QLatin1Char('0')).toUpper();
}

// ---- table ---------------------------------------------------------------------------

int EncryptionWidget::_row_of(const QString& uuid) const { return _model->row_of(uuid); }

int EncryptionWidget::row_count() const { return _model->rowCount(); }

int EncryptionWidget::current_row() const { return key_table->currentIndex().row(); }

void EncryptionWidget::set_current_row(int row) { set_current_table_row(key_table, row); }

QString EncryptionWidget::cell_text(int row, int column) const { return _model->index(row, column).data().toString(); }

// ---- form ----------------------------------------------------------------------------

void EncryptionWidget::on_selection_changed() {
    // Several rows can be selected but the form shows one. With rows 2, 5 and 7 selected and 5
    // current, it is 5; if the current row is not among the selected ones, it is the first in the
    // selection's list.
    const QList<QModelIndex> rows = key_table->selectionModel()->selectedRows();
    // The current row when it is selected, else the first selected one.
    int shown = rows.isEmpty() ? -1 : rows.first().row();
    for (const QModelIndex& index : rows)
        if (index.row() == key_table->currentIndex().row()) shown = index.row();
    // Set before the form is touched. key_at(-1) gives null, and with _current_key null the change
    // slots return at once, so clearing the form below cannot write into the key shown before.
    _current_key = _codeplug ? _model->key_at(shown) : nullptr;
    if (!_current_key) {
        key_label->setText("<b>Select a key</b>");
        // No key: the form shows none, not the last one greyed out.
        clear_form(details_group);
        _set_form_enabled(false);
        _update_length_label();
        return;
    }
    key_label->setText(bold(_current_key->alias));
    load_key_details(*_current_key);
    _set_form_enabled(true);
}

void EncryptionWidget::load_key_details(const EncryptionKey& key) {
    // Without the blockers each setText or setCurrentIndex would reach the change slots, and
    // merely selecting a key would commit an edit.
    const QSignalBlocker alias_blocker(alias_edit);
    const QSignalBlocker type_blocker(type_combo);
    const QSignalBlocker value_blocker(value_edit);
    alias_edit->setText(key.alias);
    remark_text_field(alias_edit);
    const int type_index = type_combo->findData(int(key.enc_type));
    if (type_index >= 0) type_combo->setCurrentIndex(type_index);
    // The limit first, so the whole value of a longer type is shown.
    value_validator->set_max_digits(key.get_expected_length());
    value_edit->setText(key.value);
    // What on_detail_changed puts back while a field holds unusable input. Taken when a key is
    // loaded into the form, not on each accepted change.
    _loaded_alias = key.alias;
    _loaded_value = key.value;
    mark_field(alias_edit, QString());
    mark_field(value_edit, QString());
    _update_length_label();
}

void EncryptionWidget::_set_form_enabled(bool enabled) {
    alias_edit->setEnabled(enabled);
    type_combo->setEnabled(enabled);
    value_edit->setEnabled(enabled);
}

// Keeps the problem so that the theme callback set in _build_ui can draw the same text again in
// new colours. A problem takes the place of the count, which is about the stored value and not the
// text in the field.
void EncryptionWidget::_update_length_label(const QString& problem) {
    _length_problem = problem;
    if (!_current_key) {
        length_label->clear();
        return;
    }
    if (!problem.isEmpty()) {
        length_label->setText(QStringLiteral("<span style=\"color: %1\">Not stored: %2</span>")
                                  .arg(error_color(), problem.toHtmlEscaped()));
        return;
    }
    const int n = int(_current_key->value.size());
    const int expected = _current_key->get_expected_length();
    // For an ARC key, which needs 10 digits, 10 gets the success colour, 8 gets orange and 12 the
    // error colour.
    const QString color = n == expected ? success_color() : n > expected ? error_color() : QStringLiteral("orange");
    length_label->setText(
        QStringLiteral("<span style=\"color: %1\">%2 / %3 characters</span>").arg(color).arg(n).arg(expected));
}

// Runs for either text field and, from on_type_changed, for the type, and takes both texts each
// time.
void EncryptionWidget::on_detail_changed() {
    if (!_current_key) return;
    // A key without alias or value is an empty slot that the next save drops with the
    // channels' references to it, and a value holding the byte FF reads back cut: such
    // input stays in its field, marked, and the key keeps what it had when it was
    // selected (not what typing passed through on the way).
    const QString alias = alias_edit->text();
    // Emptying the alias of a key loaded as "Home" puts "Home" back into the key while the field
    // stays empty; typing "B" next stores "B".
    _current_key->alias = is_blank_text(alias, key_map::ALIAS_SIZE) ? _loaded_alias : alias;
    const QString value = clean_hex(value_edit->text());
    const QString problem = value.isEmpty() ? QString(VALUE_BLANK) : CodeplugSerializer::key_value_problem(value);
    mark_field(value_edit, problem);
    _current_key->value = problem.isEmpty() ? value : _loaded_value;
    _update_length_label(problem);
    // The row shows the key's stored texts, so a refused input does not appear in the table.
    const int row = _row_of(_current_key->uuid);
    if (row >= 0) _model->key_changed(_current_key->uuid);
    key_label->setText(bold(_current_key->alias));
    // The merge key joins the key's uuid with the address of the control that sent the signal.
    // Typing ten letters into the alias is one undo step; going on to the value, or to another
    // key, starts a new one. Called from on_type_changed, sender() is the type list.
    commit_edit("Edit Key",
                QStringLiteral("key %1 %2").arg(_current_key ? _current_key->uuid : QString()).arg(quintptr(sender())));
}

void EncryptionWidget::on_type_changed() {
    if (!_current_key) return;
    _current_key->enc_type = EncryptionType(type_combo->currentData().toInt());
    const int expected = _current_key->get_expected_length();
    {
        // Blocked so that shortening the value does not run on_detail_changed halfway; the call at
        // the end does the checking and the commit once.
        const QSignalBlocker blocker(value_edit);
        value_validator->set_max_digits(expected);
        // From AES-128 to ARC a value of 32 digits keeps its first 10. A shorter value is not
        // padded, and the length label shows what is lacking.
        if (_current_key->value.size() > expected) _current_key->value.truncate(expected);
        value_edit->setText(_current_key->value);
    }
    _update_length_label();
    on_detail_changed();
}

void EncryptionWidget::select_rows(const QList<int>& rows) {
    key_table->clearSelection();
    for (int row : rows)
        key_table->selectionModel()->select(key_table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Sets one type on many keys, all or none: every value is measured against the new type before the
// first key is touched.
void EncryptionWidget::edit_selected() {
    if (!_codeplug) return;
    QList<int> rows;
    for (const QModelIndex& index : key_table->selectionModel()->selectedRows()) rows << index.row();
    // selectedRows() need not follow the table's order. Sorted, the refusal text lists keys as the
    // table does, and chosen.front(), whose type is preselected, is the topmost.
    std::sort(rows.begin(), rows.end());
    std::vector<EncryptionKeyPtr> chosen;
    for (int row : rows)
        if (const EncryptionKeyPtr key = _model->key_at(row)) chosen.push_back(key);
    if (chosen.empty()) {
        prompts().warning(this, "Edit Selected", "Select the keys to edit first.");
        return;
    }
    // The picked position is cast to EncryptionType further down, so these names must stand in the
    // order of the enum's values.
    const QStringList types{get_type_name(EncryptionType::ARC), get_type_name(EncryptionType::AES_128),
                            get_type_name(EncryptionType::AES_256)};
    const std::optional<QString> picked =
        prompts().get_item(this, "Edit Selected", QStringLiteral("Type for %1 key(s):").arg(chosen.size()), types,
                           int(types.indexOf(get_type_name(chosen.front()->enc_type))));
    if (!picked) return;
    const EncryptionType type = EncryptionType(std::max<qsizetype>(types.indexOf(*picked), 0));
    EncryptionKey probe;
    probe.enc_type = type;
    const int expected = probe.get_expected_length();
    // A value longer than the type holds would lose its end: refused, naming the keys.
    QStringList refused;
    int short_values = 0;
    // Going to AES-128, a 64-digit key is refused, a 32-digit key fits, and a 10-digit key is
    // changed but counted as short.
    for (const EncryptionKeyPtr& key : chosen) {
        if (key->value.size() > expected)
            refused << QStringLiteral("Key %1 \"%2\": %3 hex digits, %4 holds %5")
                           .arg(_row_of(key->uuid) + 1)
                           .arg(key->alias)
                           .arg(key->value.size())
                           .arg(*picked)
                           .arg(expected);
        else if (key->value.size() < expected)
            ++short_values;
    }
    if (!refused.isEmpty()) {
        prompts().warning(this, "Edit Selected",
                          "Nothing was changed: these keys' values would be cut.\n" + refused.join('\n'));
        return;
    }
    for (const EncryptionKeyPtr& key : chosen) key->enc_type = type;
    // Noted now, because refresh_table drops _current_key. select_record then selects that one
    // row, so a multiple selection is gone afterwards.
    const QString current = _current_key ? _current_key->uuid : QString();
    refresh_table();
    if (!current.isEmpty()) select_record(current);
    commit_edit(chosen.size() == 1 ? QStringLiteral("Edit Key \"%1\"").arg(chosen.front()->alias)
                                   : QStringLiteral("Edit %1 Keys").arg(chosen.size()));
    if (short_values > 0)
        prompts().information(this, "Edit Selected",
                              QStringLiteral("%1 key(s) now hold fewer hex digits than %2 needs (%3): fill in their "
                                             "values.")
                                  .arg(short_values)
                                  .arg(*picked)
                                  .arg(expected));
}

// ---- actions -------------------------------------------------------------------------

void EncryptionWidget::initialize_keys() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    const auto answer =
        prompts().question(this, "Initialize Keys",
                           QStringLiteral("This will initialize %1 encryption keys with default values.\n"
                                          "Any existing keys will be replaced. Continue?")
                               .arg(INITIAL_KEY_COUNT),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    _codeplug->encryption_keys.clear();
    for (int n = 1; n <= INITIAL_KEY_COUNT; ++n) {
        EncryptionKey key;
        key.alias = QStringLiteral("Key Alias %1").arg(n);
        key.enc_type = EncryptionType::ARC;
        key.value = initial_key_value(n);
        _codeplug->add_encryption_key(std::move(key));
    }
    _current_key.reset();
    refresh_table();
    commit_edit("Initialize Keys");
    prompts().information(this, "Success", QStringLiteral("Initialized %1 encryption keys").arg(INITIAL_KEY_COUNT));
}

void EncryptionWidget::delete_key() {
    if (!_current_key || !_codeplug) {
        prompts().warning(this, "Warning", "No key selected");
        return;
    }
    const auto answer = prompts().question(
        this, "Delete Key",
        QStringLiteral("Delete encryption key \"%1\"?%2")
            .arg(_current_key->alias, usage_note(*_codeplug, RecordKind::ENCRYPTION_KEY, _current_key->uuid)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    auto& keys = _codeplug->encryption_keys;
    // Erased by uuid rather than by row: the table lists get_active_encryption_keys(), whose
    // positions need not be those in encryption_keys.
    const QString uuid = _current_key->uuid;
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const EncryptionKeyPtr& k) { return k->uuid == uuid; }),
               keys.end());
    _current_key.reset();
    refresh_table();
    commit_edit("Delete Key");
}

bool EncryptionWidget::select_record(const QString& uuid) {
    const int row = _model->row_of(uuid);
    if (row < 0) return false;
    const QModelIndex index = _model->index(row, COL_NUMBER);
    // Moves the current row and the selection together, since on_selection_changed prefers the
    // current row among the selected ones.
    key_table->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    key_table->scrollTo(index);
    return true;
}

void EncryptionWidget::show_where_used() {
    // A pointer of its own keeps the key alive even if the selection changes while the picker is
    // open.
    const auto record = _current_key;
    if (!record || !_codeplug) return;
    if (const auto user = pick_where_used(this, *_codeplug, ref_of(*_codeplug, *record)))
        emit show_record(int(user->kind), user->uuid);
}

// ---- document ----------------------------------------------------------------------

void EncryptionWidget::load_document() { load_codeplug(document()->codeplug()); }

void EncryptionWidget::refresh_records(const CodeplugChange& change) {
    if (!change.any(RecordKind::ENCRYPTION_KEY)) return;
    // Keys edited in place repaint their rows; the selection stays.
    const auto edited = _codeplug ? changed_in_place(
                                        change, RecordKind::ENCRYPTION_KEY,
                                        [this](const QString& uuid) {
                                            // A key that was deleted or has become empty does not
                                            // count as edited in place, because the list of rows
                                            // itself may then differ.
                                            const EncryptionKeyPtr key = _codeplug->get_encryption_key(uuid);
                                            return key && !key->is_empty();
                                        },
                                        [this](const QString& uuid) { return _model->row_of(uuid); })
                                  : std::nullopt;
    if (!edited) {
        refresh(CodeplugPart::ENCRYPTION_KEYS);
        return;
    }
    for (const QString& uuid : *edited) _model->key_changed(uuid);
    // The form is filled again only if its own key is among them, so a change to another key
    // leaves the fields alone.
    if (_current_key && edited->contains(_current_key->uuid)) on_selection_changed();
}

void EncryptionWidget::refresh(CodeplugParts parts) {
    if (!(parts & CodeplugPart::ENCRYPTION_KEYS)) return;
    // The uuid is noted before refresh_table clears the selection. If that key no longer exists,
    // select_record finds no row and the form stays blank.
    const QString shown = _current_key ? _current_key->uuid : QString();
    refresh_table();
    if (!shown.isEmpty()) select_record(shown);
}

}  // namespace kv8m
