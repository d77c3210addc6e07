// `kv8m build` refuses what the image cannot hold as it is, instead of writing it
// changed or leaving it out: every case names the record, the field and what is
// allowed.
#include "cli/json_document.h"
#include "kv8m_codeplug/errors.h"
#include "qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

// The error text of building `json`, or "" when it builds.
QString build_error(const char* json) {
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &parse_error);
    // A slip in the test's own JSON would leave doc.object() empty, and the case would then fail
    // for a misleading reason. The check is a non-fatal one because ASSERT works only in functions
    // that return void.
    EXPECT_EQ(parse_error.error, QJsonParseError::NoError) << json;
    try {
        // The built codeplug is dropped, as only the refusal matters. An exception of a type other
        // than Error is not caught here and fails the running test.
        cli::codeplug_from_json(doc.object());
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// Holds bare pointers, so the texts must outlive the case. Literals do, and the JSON assembled at
// run time in the second test stays in local arrays that are not changed after the table is made.
struct Case {
    // A whole document cut down to the sections the case needs; the sections left out are no
    // error, as the cases that build show.
    const char* json;
    const char* message;
};

// Compares the complete message, so a change of wording, index or limit in the builder shows up
// here. A document that builds against expectation appears as an empty text beside the expected
// one.
void expect_refused(const Case& c) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(build_error(c.json), QString::fromUtf8(c.message));
}

}  // namespace

// Covers numbers past their range, numbers off their step and texts that are no tone. 600005
// leaves 5 over when divided by 10, and 88.05 lies between the steps 88.0 and 88.1. A tone must be
// spelled in full: "67" is refused although "67.0" is valid. The index in a message is the
// position in the JSON array, so the row that begins with an empty channel reports channels[1].
TEST(BuildChecks, NumbersAndTonesOutsideWhatTheFieldHoldsAreRefused) {
    // Some values would pass if they were cut to a narrower type before the check: 65536 becomes 0
    // in 16 bits, 4294967296 becomes 0 in 32 bits, and -2147483649 wraps to 2147483647. The range
    // therefore has to be tested on the number at its full width.
    const Case cases[] = {
        {R"({"channels": [{"rx_freq": 14500000, "tot": 255}]})",
         "channels[0]: Invalid value for channel.tot: 255 (allowed 0 to 63)"},
        {R"({"channels": [{"rx_freq": 14500000, "rx_tx": 65536}]})",
         "channels[0]: Invalid value for channel.rx_tx: 65536 (allowed 0 to 3)"},
        {R"({"channels": [{}, {"rx_freq": 14500000, "dmr_busy_lock": -1}]})",
         "channels[1]: Invalid value for channel.dmr_busy_lock: -1 (allowed 0 to 3)"},
        {R"({"channels": [{"rx_freq": 14500000, "mute_code": -2147483649}]})",
         "channels[0]: Invalid value for channel.mute_code: -2147483649 (allowed 0 to 4294967295)"},
        {R"({"channels": [{"rx_freq": 14500000, "dmr_time_slot": 2}]})",
         "channels[0]: Invalid value for channel.dmr_time_slot: 2 (allowed 0 to 1)"},
        {R"({"channels": [{"rx_freq": 14500000, "tail_tone": 8}]})",
         "channels[0]: Invalid value for channel.tail_tone: 8 (allowed 0 to 7)"},
        {R"({"channels": [{"rx_freq": 14500000, "dmr_id": 100000000}]})",
         "channels[0]: Invalid value for channel.dmr_id: 100000000 (allowed 0 to 99999999)"},
        {R"({"channels": [{"rx_freq": 14500000, "dmr_color_code": 16}]})", "channels[0]: Invalid color code: 16"},
        {R"({"channels": [{"rx_freq": 14500000, "tx_ctcss": "D777I"}]})",
         "channels[0]: Invalid value for channel.tx_ctcss: \"D777I\" is not a tone (a CTCSS frequency such as "
         "\"67.0\", or a DCS code such as \"D023N\" or \"D754I\")"},
        {R"({"channels": [{"rx_freq": 14500000, "rx_ctcss": "67"}]})",
         "channels[0]: Invalid value for channel.rx_ctcss: \"67\" is not a tone (a CTCSS frequency such as "
         "\"67.0\", or a DCS code such as \"D023N\" or \"D754I\")"},
        {R"({"settings": {"secondary_ptt": 4294967296}})",
         "Setting secondary_ptt = 4294967296 is out of range (allowed 0 to 255)"},
        {R"({"settings": {"lcd_contrast": 14}})", "Setting lcd_contrast = 14 is out of range (allowed 0 to 13)"},
        {R"({"settings": {"radio_id": 100000000}})",
         "Setting radio_id = 100000000 is out of range (allowed 0 to 99999999)"},
        {R"({"settings": {"vfo_a_offset": 600005}})", "Setting vfo_a_offset = 600005 is not a multiple of 10 Hz"},
        {R"({"fm": {"selected_area": 255}})", "FM: 'selected_area' = 255 is out of range (allowed 0 to 15)"},
        {R"({"fm": {"mode": 255}})", "FM: 'mode' = 255 is out of range (allowed 0 to 254)"},
        {R"({"fm": {"presets": [{"frequencies": [88.0, 120.0]}]}})",
         "FM preset 0: frequency 120 is out of range (0 for none, or 76 to 108 MHz)"},
        {R"({"fm": {"presets": [{"frequencies": [88.05]}]}})",
         "FM preset 0: frequency 88.05 is not a multiple of 0.1 MHz"},
    };
    // The expectation inside is non-fatal, so one run reports every row that differs and not just
    // the first.
    for (const Case& c : cases) expect_refused(c);

    // The edges of every range build.
    EXPECT_EQ(build_error(R"({"channels": [{"rx_freq": 14500000, "tot": 63, "rx_tx": 3, "mute_code": 4294967295,
                                            "tx_ctcss": "D754I", "rx_ctcss": "254.1", "dmr_id": 99999999}],
                             "settings": {"secondary_ptt": 255, "lcd_contrast": 13, "vfo_a_offset": -600000},
                             "fm": {"selected_area": 15, "mode": 254,
                                    "presets": [{"frequencies": [76.0, 108.0, 88.1, 0]}]}})"),
              "");
    // "None", "" and null all say: no tone.
    EXPECT_EQ(build_error(R"({"channels": [{"rx_freq": 1, "rx_ctcss": "None", "tx_ctcss": ""}]})"), "");
}

// Covers lists that are too long, positions outside a zone, uuids used twice and references
// without a target. The messages tell a target the document does not hold from one it holds but
// does not write because it is empty, such as a group list without a name or a channel without a
// frequency.
TEST(BuildChecks, NothingIsLeftOutWithoutAWord) {
    // Names c0 to c299, against a limit of 200. None of them is defined as a channel, yet the
    // expected message is about the count, so the builder has to check the length before it
    // resolves the references.
    QByteArray zone_of_300 = R"({"zones": [{"name": "Big", "channels": [)";
    // The comma goes in front of each entry except the first, because JSON allows none after the
    // last one.
    for (int i = 0; i < 300; ++i) zone_of_300 += (i ? ",\"c" : "\"c") + QByteArray::number(i) + "\"";
    zone_of_300 += "]}]}";
    // The same for contacts: k0 to k59 are undefined as well, and the limit of 32 has to be
    // reported first.
    QByteArray list_of_60 = R"({"group_lists": [{"name": "Many", "contacts": [)";
    for (int i = 0; i < 60; ++i) list_of_60 += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\"";
    list_of_60 += "]}]}";

    // The range of cur_ch follows from the zone's own length and not from the 200 it may hold: two
    // channels allow 0 to 1. With [5, 300] the first wrong entry is the one reported. For a
    // repeated uuid the message stands at the later record and names the earlier one.
    const Case cases[] = {
        {zone_of_300.constData(), "zones[0]: Invalid value for zone.channels: 300 channels (a zone holds at most 200)"},
        {list_of_60.constData(),
         "group_lists[0]: Invalid value for group_list.contacts: 60 contacts (a group list holds at most 32)"},
        {R"({"channels": [{"uuid": "a", "rx_freq": 14500000}, {"uuid": "b", "rx_freq": 14600000}],
             "zones": [{"name": "Z", "channels": ["a", "b"], "cur_ch": [5, 300]}]})",
         "zones[0]: Invalid value for zone.cur_ch: 5 (allowed 0 to 1)"},
        {R"({"channels": [{"uuid": "same", "name": "A", "rx_freq": 14500000},
                          {"uuid": "same", "name": "B", "rx_freq": 14600000}]})",
         "channels[1]: uuid \"same\" is already used by channels[0]"},
        {R"({"contacts": [{"uuid": "k", "name": "A", "dmr_id": 1}, {"uuid": "k", "name": "B", "dmr_id": 2}]})",
         "contacts[1]: uuid \"k\" is already used by contacts[0]"},
        {R"({"channels": [{"rx_freq": 14500000, "contact_uuid": "nobody"}]})",
         "channels[0]: contact_uuid refers to contact \"nobody\", which the document does not hold"},
        {R"({"channels": [{"rx_freq": 14500000, "group_list_uuid": "g"}],
             "group_lists": [{"uuid": "g", "name": ""}]})",
         "channels[0]: group_list_uuid refers to group list \"g\", which is empty and is not written"},
        {R"({"channels": [{"rx_freq": 14500000, "encrypt_uuid": "e"}]})",
         "channels[0]: encrypt_uuid refers to encryption key \"e\", which the document does not hold"},
        {R"({"contacts": [{"uuid": "k", "name": "A", "dmr_id": 1}],
             "group_lists": [{"name": "G", "contacts": ["k", "gone"]}]})",
         "group_lists[0]: contacts[1] refers to contact \"gone\", which the document does not hold"},
        {R"({"channels": [{"uuid": "off"}], "zones": [{"name": "Z", "channels": ["off"]}]})",
         "zones[0]: channels[0] refers to channel \"off\", which is empty and is not written"},
    };
    // Where a message has two indexes, the second counts inside the list: with ["k", "gone"] the
    // known contact at 0 passes and contacts[1] is refused.
    for (const Case& c : cases) expect_refused(c);

    // Records that are not written themselves may keep stale references, and
    // references to written records build.
    EXPECT_EQ(build_error(R"({"channels": [{"uuid": "a", "rx_freq": 14500000, "contact_uuid": "k"},
                                           {"uuid": "empty", "contact_uuid": "nobody"}],
                             "contacts": [{"uuid": "k", "name": "A", "dmr_id": 1}],
                             "zones": [{"name": "Z", "channels": ["a"], "cur_ch": [0, 0]},
                                       {"name": "", "channels": ["gone"]}]})"),
              "");
}
