// The address book CSV reader (it reads files, so the input goes through one),
// then a search, the CSV export and the radio image of what was read.
#include "fuzz_common.h"

#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace kv8m;

namespace {

QString scratch(const char* name) {
    const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/kv8m-fuzz-%2-%3").arg(dir).arg(qint64(getpid())).arg(QLatin1String(name));
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::broken("cannot write the scratch file", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    static const QString in_path = scratch("in.csv");
    static const QString out_path = scratch("out.csv");
    write_file(in_path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    GlobalContactDatabase book;
    try {
        book = GlobalContactCSVParser::parse_csv(in_path);
    } catch (const Error&) {
        return 0;
    }
    if (!book.empty()) {
        const GlobalContact* first = book.at(0);
        book.search(first->callsign().left(3));
        book.get_contact_by_id(first->dmr_id());
    }
    book.search(QStringLiteral("a"));
    GlobalContactCSVParser::export_for_radio(book);
    GlobalContactCSVParser::export_csv(book, out_path);

    // What was exported reads back as the same number of entries.
    const GlobalContactDatabase again = GlobalContactCSVParser::parse_csv(out_path);
    if (again.size() != book.size())
        fuzz::broken("export and read again changed the entry count",
                     QStringLiteral("%1 -> %2").arg(book.size()).arg(again.size()));
    return 0;
}
