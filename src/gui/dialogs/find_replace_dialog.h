#pragma once
#include "gui/codeplug_document.h"
#include "kv8m_codeplug/where_used.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Find and replace in the names of channels, contacts, zones and group lists.
namespace kv8m {

struct NameReplacement {
    RecordRef record;  // the record, with its name before the change
    QString after;
    // Why the new name cannot be stored ("" when it can): longer than its field, or blank.
    QString problem;
};

// What replacing `find` by `replace` in every name would give: one entry per name
// that changes, in list order (channels, contacts, group lists, zones).
std::vector<NameReplacement> find_name_replacements(const Codeplug& codeplug, const QString& find,
                                                    const QString& replace, Qt::CaseSensitivity cs);
// Writes the new names into the codeplug; none when any entry has a problem (the
// entries with problems are given back then).
std::vector<NameReplacement> apply_name_replacements(Codeplug& codeplug, const std::vector<NameReplacement>& changes);

// The dialog: the texts, a preview of every changed name, and Replace All, which is
// off while nothing changes or a new name would not fit.
class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    FindReplaceDialog(QWidget* parent, const Codeplug& codeplug);

    void set_find(const QString& text);
    void set_replace(const QString& text);
    void set_case_sensitive(bool on);
    QString find_text() const;
    QString replace_text() const;
    Qt::CaseSensitivity case_sensitivity() const;
    // The preview as shown.
    const std::vector<NameReplacement>& preview() const { return _preview; }
    bool can_replace() const;
    QString summary() const;

private:
    void _update();

    const Codeplug& _codeplug;
    QLineEdit* _find = nullptr;
    QLineEdit* _replace = nullptr;
    QCheckBox* _case = nullptr;
    QTableWidget* _table = nullptr;
    QLabel* _summary = nullptr;
    QPushButton* _replace_button = nullptr;
    std::vector<NameReplacement> _preview;
};

}  // namespace kv8m
