#include "gui/tab_helpers.h"

#include "gui/prompts.h"
#include "gui/theme.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/codecs.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <QHeaderView>
#include <QSizePolicy>
#include <QSplitter>
#include <QTableWidget>
#include <QWidget>

namespace kv8m {

namespace {

// Marks an item added by show_stored_value.
constexpr int STORED_VALUE_ROLE = Qt::UserRole + 77;

// Sends the wheel of an unfocused list or spin box on to the page it sits on.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->hasFocus()) return false;
        // The page the control sits on scrolls instead. Without a scroll area around
        // it the event is only ignored, and Qt offers it to the parents.
        event->ignore();
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                const std::unique_ptr<QEvent> copy(event->clone());
                QCoreApplication::sendEvent(area->viewport(), copy.get());
                event->setAccepted(copy->isAccepted());
                break;
            }
        }
        return true;
    }
};

}  // namespace

// ---- texts ---------------------------------------------------------------------------

EncodedTextValidator::EncodedTextValidator(int width, QObject* parent) : QValidator(parent), _width(width) {}

QValidator::State EncodedTextValidator::validate(QString& input, int&) const {
    return encoded_text_size(input) <= _width ? Acceptable : Invalid;
}

bool is_blank_text(const QString& text, int width) { return fixed_text_read_back(text, width).isEmpty(); }

QString text_field_problem(const QString& text, int width, bool required, const QString& blank_message) {
    if (required && is_blank_text(text, width)) return blank_message;
    const QStringList missing = gbk_missing_characters(text);
    if (missing.isEmpty()) return QString();
    QStringList dropped;
    for (const QString& c : missing)
        if (c.size() > 1 || c.at(0).unicode() > 0xFF) dropped << c;
    QString problem = QStringLiteral("The radio's character set (GBK) lacks %1: this text is stored as ISO 8859-1 "
                                     "and the radio shows it differently.")
                          .arg(missing.join(QStringLiteral(", ")));
    if (!dropped.isEmpty())
        problem += QStringLiteral(" %1 cannot be stored at all and is dropped.").arg(dropped.join(QStringLiteral(", ")));
    return problem;
}

void mark_field(QLineEdit* edit, const QString& problem) {
    const QVariant shown = edit->property("text_problem");
    if (shown.isValid() && shown.toString() == problem) return;  // restyling costs: only on a change
    const bool marked = !problem.isEmpty();
    edit->setProperty("text_problem", problem);
    edit->setToolTip(problem);
    if (!marked) {
        edit->setStyleSheet(QString());
        return;
    }
    const bool dark = is_dark_palette_active();
    edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; }")
                            .arg(dark ? "#4a3c00" : "#fff3cd", dark ? "#ffd866" : "#856404",
                                 dark ? "#7a6a20" : "#ffc107"));
}

void watch_text_field(QLineEdit* edit, int width, bool required, const QString& blank_message) {
    edit->setValidator(new EncodedTextValidator(width, edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, width, required, blank_message](const QString& text) {
        mark_field(edit, text_field_problem(text, width, required, blank_message));
    });
}

EncodedTextDelegate::EncodedTextDelegate(int width, bool required, QObject* parent)
    : QStyledItemDelegate(parent), _width(width), _required(required) {}

QWidget* EncodedTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setMaxLength(_width);
        watch_text_field(line, _width, _required);
    }
    return editor;
}

// ---- lists and spin boxes ----------------------------------------------------------

namespace {

// Removes the items an earlier show added, but the one that shows `keep`.
void drop_stored_items(QComboBox* combo, const std::function<bool(int)>& keep) {
    for (int i = combo->count() - 1; i >= 0; --i)
        if (combo->itemData(i, STORED_VALUE_ROLE).toBool() && !keep(i)) combo->removeItem(i);
}

void add_stored_item(QComboBox* combo, const QString& text, const QVariant& data) {
    combo->addItem(text, data);
    const int added = combo->count() - 1;
    combo->setItemData(added, true, STORED_VALUE_ROLE);
    combo->setItemData(added,
                       QStringLiteral("The codeplug holds a value this list does not offer; it is kept unless you "
                                      "choose another."),
                       Qt::ToolTipRole);
    combo->setCurrentIndex(added);
}

}  // namespace

void show_stored_value(QComboBox* combo, const QVariant& value) {
    drop_stored_items(combo, [&](int i) { return combo->itemData(i) == value; });
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        add_stored_item(combo, QStringLiteral("Other (%1)").arg(value.toString()), value);
}

void show_stored_text(QComboBox* combo, const QString& text) {
    drop_stored_items(combo, [&](int i) { return combo->itemText(i) == text; });
    const int index = combo->findText(text, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        add_stored_item(combo, text, QVariant());
}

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

// ---- channel CSV import ----------------------------------------------------------

QString ask_channel_csv_mode(QWidget* parent) {
    const int answer = prompts().choice(parent, "Import CSV",
                                        "How would you like to import channels?\n\n"
                                        "\"Replace existing\" removes every channel first: zones lose their "
                                        "channel members.",
                                        {{"Replace existing", QMessageBox::AcceptRole},
                                         {"Append to end", QMessageBox::ActionRole},
                                         {"Cancel", QMessageBox::RejectRole}});
    if (answer == 0) return QStringLiteral("replace");
    if (answer == 1) return QStringLiteral("append");
    return QString();
}

void report_channel_csv_import(QWidget* parent, const ChannelCsvImportResult& result) {
    const QString text = channel_csv_import_summary(result);
    if (result.clean())
        prompts().information(parent, "Success", text);
    else
        prompts().warning(parent, "CSV Import", text);
}

// ---- layout ------------------------------------------------------------------------

QString bold(const QString& text) { return "<b>" + text.toHtmlEscaped() + "</b>"; }

void setup_list_table(QTableWidget* table, const QStringList& headers, int name_column) {
    const int columns = int(headers.size());
    table->setColumnCount(columns);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < columns; ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(name_column, QHeaderView::Stretch);
    header->setHighlightSections(false);
}

QSplitter* make_tab_splitter(QWidget* tab) {
    auto* outer = new QHBoxLayout(tab);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Horizontal, tab);
    outer->addWidget(splitter);
    return splitter;
}

void add_splitter_sides(QSplitter* splitter, QWidget* left, QWidget* right, int left_stretch, int right_stretch) {
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, left_stretch);
    splitter->setStretchFactor(1, right_stretch);
    for (QWidget* side : {left, right}) {
        QSizePolicy policy = side->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        side->setSizePolicy(policy);
    }
}

}  // namespace kv8m
