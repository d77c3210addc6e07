// kv8m addressbook download: fetches the DMR user list into the cache the editor
// shares (and, with -o, a copy of it into a file), with the progress line. A list the
// server did not send whole, or that is no user list, never replaces the cached one.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/progress.h"

#include "kv8m_codeplug/errors.h"
#include "kv8m_net/user_list.h"

#include <QFile>
#include <QSaveFile>

namespace kv8m::cli {

// Refuses bad options and an unusable output folder before any network traffic, then downloads
// into the cache and copies from there to -o.
int run_addressbook_download(const QStringList& args) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("addressbook download"), args)) return EXIT_USAGE;
    if (!cl.positionals().isEmpty())
        return usage_error(QStringLiteral("usage: kv8m addressbook download [-o FILE] [--url URL] [--min-entries N]"));
    UserListRequest request;
    // Without --url the request keeps its default address.
    if (cl.is_set(QStringLiteral("url"))) request.url = QUrl(cl.value(QStringLiteral("url")));
    if (cl.is_set(QStringLiteral("min-entries"))) {
        bool ok = false;
        request.min_entries = cl.value(QStringLiteral("min-entries")).toLongLong(&ok);
        // toLongLong() reports "10k" or an empty value through `ok`; 0 and negative numbers parse,
        // so they need the second test.
        if (!ok || request.min_entries < 1)
            return usage_error(QStringLiteral("--min-entries takes a whole number of at least 1"));
    }
    const QString output = cl.value(QStringLiteral("output"));
    if (!output.isEmpty()) {
        const QString folder_error = output_folder_error(output);
        if (!folder_error.isEmpty()) return fail(folder_error);
    }

    // Both callbacks hold this line by reference, so it has to outlive the download.
    ProgressLine line = ProgressLine::for_stderr();
    request.progress = [&line](qint64 received, qint64 total) {
        // 3,000,000 of 12,000,000 bytes shows 25 percent. When the total isn't known there is
        // nothing to divide by, and the line counts bytes at 0 percent instead.
        if (total > 0)
            line.update(int(received * 100 / total), QStringLiteral("Downloading the user list"), received, total);
        else
            line.update(0, QStringLiteral("Downloading the user list, %1 bytes").arg(received));
    };
    request.import_progress = [&line, shown = -1](qint64 count, qint64 total) mutable {
        // The total is only approximate: it may be zero, hence the divisor of at least 1, or too
        // low, hence the cap at 99.
        const int percent = int(std::min<qint64>(99, count * 100 / std::max<qint64>(1, total)));
        if (percent == shown) return;
        shown = percent;
        line.update(percent, QStringLiteral("Reading contacts: %1 of about %2").arg(count).arg(total));
    };
    const UserListOutcome got = download_user_list(request);
    line.finish();
    // Every other outcome goes on to the copy, which reads from got.path.
    if (got.kind == UserListOutcome::Kind::REFUSED || got.kind == UserListOutcome::Kind::CANCELLED)
        return fail(got.message);
    err_line(got.message);
    const ListCache cache = user_list_cache();
    if (!output.isEmpty()) {
        QFile source(got.path);
        QSaveFile copy(output);
        if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("Could not write %1: %2").arg(output, copy.errorString()));
        // Copies in pieces of 1 MiB so that the list is never held in memory whole. Leaving the
        // loop on a failed write is enough: QSaveFile remembers the error, commit() then returns
        // false, and an existing output file stays unchanged.
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (copy.write(chunk) != chunk.size()) break;
        }
        if (!copy.commit()) return fail(QStringLiteral("Could not write %1: %2").arg(output, copy.errorString()));
        err_line(QStringLiteral("Wrote %1").arg(output));
    }
    // The only line for standard output; the messages above go to standard error.
    out_line(user_list_age_text(cache) + QStringLiteral(" (") + cache.data_path() + QLatin1Char(')'));
    return EXIT_OK;
}

}  // namespace kv8m::cli
