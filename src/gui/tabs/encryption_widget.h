#pragma once
#include "gui/tabs/editor_tabs.h"
#include "gui/tabs/encryption_key_model.h"

#include <QString>
#include <QValidator>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The Encryption tab: the listed DMR encryption keys with a form for the selected
// key. Keys are the user's data: they are shown in clear, as the radio stores them,
// and never written to any log.
//
// It follows the Channels tab's pattern: the key records are edited in place, rows
// carry uuids, every change is committed as one undo step. A key's place in the
// codeplug's key list is its slot in the image. There is no single "add": keys come
// from the file or from "Initialize", which replaces all of them.
namespace kv8m {

// The key value field's input rule: what is typed or pasted is cleaned first (upper
// case, hexadecimal digits only; "1A 2B 3C" gives "1A2B3C"), then refused when the
// digits would not fit the key type.
class KeyValueValidator : public QValidator {
    Q_OBJECT
public:
    explicit KeyValueValidator(int max_digits, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    void set_max_digits(int max_digits) { _max_digits = max_digits; }
    int max_digits() const { return _max_digits; }

private:
    int _max_digits;
};

class EncryptionWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr int ALIAS_MAX_LENGTH = 14;
    // The image numbers a key in one byte as slot + 1 and reads 0x00 and 0xFF as
    // "no key", so only the first 254 slots can hold a key that survives a save.
    // Initialize fills exactly those.
    static constexpr int INITIAL_KEY_COUNT = 254;

    enum Column {
        COL_NUMBER = EncryptionKeyModel::COL_NUMBER,
        COL_ALIAS = EncryptionKeyModel::COL_ALIAS,
        COL_TYPE = EncryptionKeyModel::COL_TYPE,
        COL_VALUE = EncryptionKeyModel::COL_VALUE,
        COLUMN_COUNT = EncryptionKeyModel::COLUMN_COUNT,
    };

    explicit EncryptionWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void refresh_records(const CodeplugChange& change) override;
    void load_codeplug(const CodeplugPtr& codeplug);
    bool select_record(const QString& uuid) override;
    // Rebuilds the table from the listed keys; the selection is not kept.
    void refresh_table();

    // "ARC", "AES-128", "AES-256", or "Unknown".
    static QString get_type_name(int enc_type);
    static QString get_type_name(EncryptionType enc_type) { return get_type_name(int(enc_type)); }
    // The key's value text: upper case, hexadecimal digits only.
    static QString clean_hex(const QString& text);
    // The value built for key n by Initialize: n as ten upper-case hex digits.
    static QString initial_key_value(int n);

    CodeplugPtr codeplug() const { return _codeplug; }
    EncryptionKeyPtr current_key() const { return _current_key; }

    // ---- key list ----
    int row_count() const;
    int current_row() const;
    // Makes the row current and the only selected one, as a click does (-1: none).
    void set_current_row(int row);
    // Selects exactly these rows, as Ctrl+clicks do (the current row stays).
    void select_rows(const QList<int>& rows);
    QString cell_text(int row, int column) const;

public slots:
    void on_selection_changed();
    void on_detail_changed();
    void on_type_changed();
    void initialize_keys();
    void delete_key();
    // Lists the channels that use the selected key.
    void show_where_used();
    // "Edit Selected...": one type for the selected keys, one step; refused, naming
    // the keys, where a value is longer than the new type holds.
    void edit_selected();

private:
    void _build_ui();
    void load_key_details(const EncryptionKey& key);
    void _set_form_enabled(bool enabled);
    // The value field's length against the type's, or the reason the value is not
    // stored.
    void _update_length_label(const QString& problem = QString());
    int _row_of(const QString& uuid) const;

    QLabel* title_label = nullptr;
    QTableView* key_table = nullptr;
    EncryptionKeyModel* _model = nullptr;
    QPushButton* initialize_button = nullptr;
    QPushButton* delete_button = nullptr;

    QLabel* key_label = nullptr;
    QGroupBox* details_group = nullptr;
    QLineEdit* alias_edit = nullptr;
    QComboBox* type_combo = nullptr;
    QLineEdit* value_edit = nullptr;
    KeyValueValidator* value_validator = nullptr;
    QLabel* length_label = nullptr;
    QLabel* help_label = nullptr;

    CodeplugPtr _codeplug;
    EncryptionKeyPtr _current_key;
    // What the current key held when the form was loaded: kept while the fields hold
    // something the key cannot store.
    QString _loaded_alias;
    QString _loaded_value;
    QString _length_problem;  // what the length label says is wrong, "" when nothing
};

}  // namespace kv8m
