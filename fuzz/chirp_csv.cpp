// The CHIRP list import over a codeplug with one channel. The first input byte picks
// replace or append (with a new zone); the rest is the file's text. Whatever the
// import accepts, the writer must take, and its export must read back.
#include "fuzz_common.h"

#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/serializer.h"

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::Bytes in(data, size);
    ChirpCsvOptions options;
    if (in.u8() & 1) {
        options.mode = ChannelCsvMode::APPEND;
        options.zone_name = QStringLiteral("Imported");
    }
    const QString text = QString::fromUtf8(in.rest());
    Codeplug cp;
    Channel ch;
    ch.position = 1;
    ch.name = "Home";
    ch.rx_freq = ch.tx_freq = 14652000;
    cp.add_channel(Channel::make(ch));
    try {
        import_chirp_csv(cp, text, options);
    } catch (const Error&) {
        return 0;  // refused as a whole
    }
    try {
        CodeplugSerializer::serialize(cp);
    } catch (const Error& e) {
        fuzz::broken("the writer refused an imported codeplug", e.message());
    }
    Codeplug back;
    try {
        import_chirp_csv(back, QString::fromUtf8(chirp_csv_export(cp).bytes), ChirpCsvOptions{});
    } catch (const Error& e) {
        if (chirp_csv_export(cp).exported > 0) fuzz::broken("an export did not read back", e.message());
    }
    return 0;
}
