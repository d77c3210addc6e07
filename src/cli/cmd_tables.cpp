// kv8m tables: every option value table as one JSON object, in the library's table order.
#include "cli/command_line.h"
#include "cli/commands.h"

#include "kv8m_codeplug/dropdowns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace kv8m::cli {
namespace {

QJsonArray table_json(const NamedTable& table) {
    QJsonArray rows;
    if (table.texts) {
        for (const QString& text : *table.texts) rows.append(text);
    } else {
        for (const auto& [label, value] : *table.options) rows.append(QJsonArray{label, value});
    }
    return rows;
}

// QJsonObject sorts its keys; the object is written by hand so that the tables keep
// their own order (one table per line).
int run_tables(const QStringList& args) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("tables"), args)) return EXIT_USAGE;
    if (!cl.positionals().isEmpty()) return usage_error(QStringLiteral("'tables' takes no arguments"));
    const QList<NamedTable>& tables = all_tables();
    out_line(QStringLiteral("{"));
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const QByteArray key = QJsonDocument(QJsonArray{tables[i].name}).toJson(QJsonDocument::Compact);
        const QByteArray value = QJsonDocument(table_json(tables[i])).toJson(QJsonDocument::Compact);
        // key is ["NAME"]; strip the brackets to keep the escaped string.
        QString line = QStringLiteral("  ") + QString::fromUtf8(key.mid(1, key.size() - 2)) + QStringLiteral(": ") +
                       QString::fromUtf8(value);
        if (i + 1 < tables.size()) line += QLatin1Char(',');
        out_line(line);
    }
    out_line(QStringLiteral("}"));
    return EXIT_OK;
}

const Registrar registrar(QStringLiteral("tables"),
                          QStringLiteral("tables                       print every option value table as JSON"),
                          run_tables);

}  // namespace
}  // namespace kv8m::cli
