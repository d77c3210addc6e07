// Small pieces that several editor tabs build the same way.
#pragma once

#include <QString>
#include <QStringList>

class QSplitter;
class QTableWidget;
class QWidget;

namespace kv8m {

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
