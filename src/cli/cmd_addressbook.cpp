// kv8m addressbook: search, convert and radio image of a DMR user CSV.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/progress.h"

#include "kv8m_codeplug/addressbook_selection.h"
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_transfer/addressbook_worker.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace kv8m::cli {

// These signatures are repeated by hand: a parameter list changed only in the other file still
// compiles here and fails when linking.
int run_addressbook_upload(const QStringList& args);                       // cmd_addressbook_upload.cpp
QString take_selection(const CommandLine& cl, AddressBookFilter& filter);  // cmd_addressbook_upload.cpp
QString book_path(const CommandLine& cl, QString& error, bool& is_usage);  // cmd_addressbook_upload.cpp
QString selection_summary(qint64 matched, const ContactList& selected, qsizetype total, const QByteArray& image);
int run_addressbook_download(const QStringList& args);  // cmd_addressbook_download.cpp

// Reads a user CSV with its progress on the progress line (a large book takes a
// while). The row count is estimated from the first 64 KiB so that the file is read
// only once.
GlobalContactDatabase read_address_book(const QString& path) {
    // Zero stands for an unknown row count: no progress callback is set then, and the line shows
    // only the parser's status texts and the final count.
    qint64 estimate = 0;
    {
        // The inner block closes the file before the parser opens the path itself. A file that
        // can't be opened is no error here; it just leaves the estimate at zero.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray sample = file.read(64 * 1024);
            const qint64 lines = sample.count('\n');
            // Scales the sample's line count up to the file size, less one line for a header. With
            // 1,000 line ends in 65,536 bytes, a file of 6,553,600 bytes gives 100,000 - 1 =
            // 99,999. Multiplying first keeps the integer division accurate, and the minimum of 1
            // keeps the callback from dividing by zero.
            if (lines > 1 && !sample.isEmpty()) estimate = std::max<qint64>(1, file.size() * lines / sample.size() - 1);
        }
    }
    ProgressLine line = ProgressLine::for_stderr();
    GlobalContactCSVParser::ProgressCallback progress;
    if (estimate > 0) {
        // Redrawn when the percentage moves: a line per hundred rows would cost
        // more than reading them.
        progress = [&line, shown = -1](qint64 count, qint64 total) mutable {
            // The estimate can be too low: row 120 of an estimated 100 would be 120 percent. The
            // cap at 99 also leaves 100 for the finished read. As `shown` starts at -1, the first
            // call draws even at 0 percent.
            const int percent = int(std::min<qint64>(99, count * 100 / total));
            if (percent == shown) return;
            shown = percent;
            line.update(percent, QStringLiteral("Reading contacts: %1 of about %2").arg(count).arg(total));
        };
    }
    GlobalContactDatabase book = GlobalContactCSVParser::parse_csv(
        path, 0, progress, estimate, [&line](const QString& text) { line.update(99, text); });
    line.update(100, QStringLiteral("Read %1 contacts").arg(book.size()));
    line.finish();
    return book;
}

namespace {

const char* const USAGE =
    "addressbook download [-o FILE] [--url URL] | search CSV QUERY | convert CSV -o OUT.csv | "
    "radio-image CSV|--cached -o FILE [SELECTION] [--dry-run] | "
    "upload CSV|--cached --port P [--fast] [SELECTION] [--dry-run] [--allow-empty]; SELECTION: [--country A,B] "
    "[--state S] [--callsign-prefix P] [--id-prefix N] [--max N] [--order id|closest --near ID]";

// Quotes a text for JSON. Quotes, backslashes and control characters are escaped; everything else
// passes unchanged, and a character made of two UTF-16 units stays whole because its units are
// appended in order.
QString json_string(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
            case '"': out += QStringLiteral("\\\""); break;
            case '\\': out += QStringLiteral("\\\\"); break;
            case '\n': out += QStringLiteral("\\n"); break;
            case '\r': out += QStringLiteral("\\r"); break;
            case '\t': out += QStringLiteral("\\t"); break;
            default:
                if (c.unicode() < 0x20)
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out + QLatin1Char('"');
}

// One entry as a JSON object, keys in the book's column order.
QString json_line(const GlobalContact& c) {
    // The number is filled in first, then all six texts in a single arg() call. Chained calls
    // would search the texts already inserted, so a contact named "%4" would have the next field
    // put into its name.
    return QStringLiteral(
               "{\"dmr_id\":%1,\"callsign\":%2,\"name\":%3,\"city\":%4,\"state\":%5,\"country\":%6,\"remarks\":%7}")
        .arg(c.dmr_id())
        .arg(json_string(c.callsign()), json_string(c.name()), json_string(c.city()), json_string(c.state()),
             json_string(c.country()), json_string(c.remarks()));
}

// QSaveFile writes to a temporary file and puts it in place only at commit(), so a failure at any
// of the three steps leaves an existing file at `path` as it was. Failure is thrown, not returned.
void write_file(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

int run(const QStringList& args) {
    // Also guards args.first() below, which must not be called on an empty list.
    if (args.isEmpty())
        return usage_error(
            QStringLiteral("addressbook needs a subcommand: download, search, convert, radio-image or upload"));
    // Data goes to standard output; the importer's warnings must not mix with it.
    set_diag_stream(stderr);
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    // These two get the arguments without the subcommand's name and parse them on their own.
    if (sub == QLatin1String("upload")) return run_addressbook_upload(rest);
    if (sub == QLatin1String("download")) return run_addressbook_download(rest);
    if (sub == QLatin1String("search")) {
        CommandLine cl;
        if (!cl.parse(QStringLiteral("addressbook search"), rest)) return EXIT_USAGE;
        const QStringList& words = cl.positionals();
        if (words.size() != 2) return usage_error(QStringLiteral("usage: kv8m addressbook search CSV QUERY"));
        GlobalContactDatabase book = read_address_book(words[0]);
        // One JSON object per line. A query that matches nothing prints nothing and still exits
        // with EXIT_OK.
        for (const GlobalContact* c : book.search(words[1])) out_line(json_line(*c));
        return EXIT_OK;
    }
    if (sub == QLatin1String("convert")) {
        CommandLine cl;
        if (!cl.parse(QStringLiteral("addressbook convert"), rest)) return EXIT_USAGE;
        const QString output = cl.value(QStringLiteral("output"));
        if (cl.positionals().size() != 1 || output.isEmpty())
            return usage_error(QStringLiteral("usage: kv8m addressbook convert CSV -o OUT.csv"));
        const GlobalContactDatabase book = read_address_book(cl.positionals()[0]);
        GlobalContactCSVParser::export_csv(book, output);
        err_line(QStringLiteral("Wrote %1 contacts to %2").arg(book.size()).arg(output));
        return EXIT_OK;
    }
    if (sub == QLatin1String("radio-image")) {
        const QString usage = QStringLiteral(
            "usage: kv8m addressbook radio-image CSV|--cached -o FILE [--country A,B] [--state S] [--callsign-prefix P] "
            "[--id-prefix N] [--max N] [--order id|closest --near ID] [--dry-run]");
        CommandLine cl;
        if (!cl.parse(QStringLiteral("addressbook radio-image"), rest)) return EXIT_USAGE;
        AddressBookFilter filter;
        // Options are checked before the book is read, so a mistyped one is reported at once and
        // not after a long read.
        const QString error = take_selection(cl, filter);
        if (!error.isEmpty()) return usage_error(error);
        const bool dry_run = cl.is_set(QStringLiteral("dry-run"));
        const QString output = cl.value(QStringLiteral("output"));
        if (output.isEmpty() && !dry_run) return usage_error(usage);
        QString path_error;
        bool is_usage = false;
        const QString csv = book_path(cl, path_error, is_usage);
        // An empty path has three causes: a wrong number of arguments (no text, so the usage is
        // shown), --cached together with a CSV (a usage error with its own text), and a cache
        // without a list (a plain failure, since the command line was right).
        if (csv.isEmpty()) return is_usage ? usage_error(path_error.isEmpty() ? usage : path_error) : fail(path_error);
        const GlobalContactDatabase book = read_address_book(csv);
        qint64 matched = 0;
        const ContactList selected = select_contacts(book.contacts(), filter, &matched);
        QByteArray image = GlobalContactCSVParser::export_for_radio(selected);
        // Has to come before fit_image(): the summary works out from the full image how many
        // contacts an upload would leave out, and a shortened image would hide them.
        err_line(selection_summary(matched, selected, book.size(), image));
        // What an upload sends: whole contacts up to the most it carries.
        const qsizetype kept = AddressBookWriteThread::fit_image(image, ADDRESSBOOK_MAX_DATA);
        // A dry run ends after the summary and writes nothing, even when -o was given.
        if (dry_run) return EXIT_OK;
        write_file(output, image);
        // The numbers grouped as in the selection line above.
        using abook::thousands;
        // A negative `kept` means the whole selection fitted. Otherwise it is the number of
        // contacts left in the shortened image, and the message says so.
        if (kept < 0)
            err_line(QStringLiteral("Wrote %1 contacts (%2 bytes) to %3")
                         .arg(thousands(selected.size()), thousands(image.size()), output));
        else
            err_line(
                QStringLiteral("Wrote the first %1 of %2 contacts (%3 bytes) to %4: an upload sends whole contacts "
                               "up to %5 bytes, no more")
                    .arg(thousands(kept), thousands(selected.size()), thousands(image.size()), output,
                         thousands(ADDRESSBOOK_MAX_DATA + 4)));
        return EXIT_OK;
    }
    return usage_error(QStringLiteral("unknown addressbook subcommand '%1'").arg(sub));
}

// Constructed during static initialisation, which ties the name "addressbook" to run() before
// main() starts; no other code here refers to the object.
const Registrar registrar(QStringLiteral("addressbook"), QString::fromLatin1(USAGE), run);

}  // namespace
}  // namespace kv8m::cli
