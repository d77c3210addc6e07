#include "gui/tab_helpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSizePolicy>
#include <QSplitter>
#include <QTableWidget>
#include <QWidget>

namespace kv8m {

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
