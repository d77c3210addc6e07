// The document's description of each change: which records came, went, moved or
// changed (and which of their fields), and which blocks changed, for edits, undo
// and redo alike, with the coarse parts derived from it; and how tabs, record kinds
// and parts map to one another.
#include "gui/codeplug_document.h"
#include "gui/tabs/editor_tabs.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/demo_codeplug.h"

#include <QUndoStack>
#include <functional>

using namespace kv8m;

namespace {

// A change as text, one line per record then the blocks, for comparing and for
// failure messages: "contact <uuid> changed name", "zone <uuid> removed".
QStringList lines_of(const CodeplugChange& change) {
    QStringList lines;
    for (const RecordChange& r : change.records) {
        // A record can carry several flags at once. They are always written in this order, so
        // expected lines must follow it too.
        QStringList how;
        if (r.how & RecordChangeFlag::ADDED) how << "added";
        if (r.how & RecordChangeFlag::REMOVED) how << "removed";
        if (r.how & RecordChangeFlag::MOVED) how << "moved";
        if (r.how & RecordChangeFlag::CHANGED) {
            QStringList fields;
            for (const char* f : r.fields) fields << f;
            // A change that names no fields prints as "changed *", which keeps it apart from one
            // that lists them.
            how << "changed " + (fields.isEmpty() ? QStringLiteral("*") : fields.join(','));
        }
        lines << kind_text(r.kind) + " " + r.uuid + " " + how.join(' ');
    }
    if (!change.settings_fields.empty()) {
        QStringList fields;
        for (const char* f : change.settings_fields) fields << f;
        lines << "settings " + fields.join(',');
    }
    if (change.config_block) lines << "config";
    if (change.dtmf_names) lines << "dtmf names";
    if (change.fm) lines << "fm";
    return lines;
}

// Holds a document loaded with the demo codeplug and records what it signals. A test edits the
// live codeplug through cp(), commits, looks at sources if it needs to, and then calls take(),
// which empties all the lists for the next step.
class DocumentChangeTest : public GuiTest {
public:
    void SetUp() override {
        GuiTest::SetUp();
        // Loading comes before the connections, so the lists start empty and hold only the test's
        // own changes. The load can still be seen through last_change().
        document.reset(std::make_shared<Codeplug>(make_demo_codeplug()), std::nullopt);
        QObject::connect(&document, &CodeplugDocument::records_changed,
                         [this](const CodeplugChange& change, QObject* source) {
                             // The change and its source are stored together, so heard[i] and
                             // sources[i] belong to the same signal.
                             heard.push_back(change);
                             sources.push_back(source);
                         });
        QObject::connect(&document, &CodeplugDocument::changed,
                         [this](CodeplugParts parts, QObject*) { parts_heard.push_back(parts); });
    }
    // Edits made through this reference are not announced by themselves. The document describes
    // them when commit() is called.
    Codeplug& cp() { return *document.codeplug(); }
    // The one change heard since the last call, as lines.
    QStringList take() {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The empty list therefore needs its own return below, before front() is called.
        EXPECT_EQ(heard.size(), 1u);
        EXPECT_EQ(parts_heard.size(), heard.size());
        if (heard.empty()) return {};
        // The coarse signal says the parts of the same change.
        EXPECT_EQ(parts_heard.front(), heard.front().parts());
        const QStringList lines = lines_of(heard.front());
        heard.clear();
        parts_heard.clear();
        // The sources go as well, so a test has to check them before it calls take().
        sources.clear();
        return lines;
    }

    CodeplugDocument document;
    QObject tab;
    std::vector<CodeplugChange> heard;
    std::vector<CodeplugParts> parts_heard;
    std::vector<QObject*> sources;
};

}  // namespace

// Each kind of edit is described record by record; its undo describes the way back
// and its redo the edit again, both without a source.
TEST_F(DocumentChangeTest, EachEditUndoAndRedoSaysWhichRecordsAndFieldsChanged) {
    struct Case {
        const char* name;
        // Makes the edit and gives the lines it is described by, then the lines of its undo.
        std::function<std::pair<QStringList, QStringList>(DocumentChangeTest&)> edit;
        // The coarse parts expected from the edit. For the undo and redo, take() compares the
        // coarse signal with the detailed change instead.
        CodeplugParts parts;
    };
    const std::vector<Case> cases = {
        {"a contact added",
         [](DocumentChangeTest& t) {
             const QString added = t.cp().add_contact(Contact::make({.name = "New", .dmr_id = 77}))->uuid;
             return std::pair{QStringList{"contact " + added + " added"}, QStringList{"contact " + added + " removed"}};
         },
         CodeplugPart::CONTACTS},
        {"a channel deleted: the others do not move",
         [](DocumentChangeTest& t) {
             // The uuid is copied before the erase, while the index still leads to the record.
             // Later channels all drop by one index, yet no "moved" line is expected for them,
             // because their order among themselves is the same.
             const QString gone = t.cp().channels[1]->uuid;
             t.cp().channels.erase(t.cp().channels.begin() + 1);
             return std::pair{QStringList{"channel " + gone + " removed"}, QStringList{"channel " + gone + " added"}};
         },
         CodeplugPart::CHANNELS},
        {"two zones swapped",
         [](DocumentChangeTest& t) {
             auto& zones = t.cp().zones;
             const QString a = zones[0]->uuid, b = zones[1]->uuid;
             std::swap(zones[0], zones[1]);
             // Moved records are listed in their new order. After the swap b stands before a, and
             // after the undo a is first again, so the undo's lines are the same two reversed.
             const QStringList lines{"zone " + b + " moved", "zone " + a + " moved"};
             return std::pair{lines, QStringList{lines[1], lines[0]}};
         },
         CodeplugPart::ZONES},
        {"a contact renamed",
         [](DocumentChangeTest& t) {
             Contact& c = *t.cp().contacts[1];
             c.name = "Renamed";
             const QStringList lines{"contact " + c.uuid + " changed name"};
             return std::pair{lines, lines};
         },
         CodeplugPart::CONTACTS},
        {"a key's type and value",
         [](DocumentChangeTest& t) {
             EncryptionKey& k = *t.cp().encryption_keys[0];
             // Flips to a type the key does not have, so enc_type changes whatever the demo key
             // starts with: ARC becomes AES_128, and anything else becomes ARC.
             k.enc_type = k.enc_type == EncryptionType::ARC ? EncryptionType::AES_128 : EncryptionType::ARC;
             k.value = "0123456789ABCDEF0123456789ABCDEF";
             const QStringList lines{"encryption key " + k.uuid + " changed enc_type,value"};
             return std::pair{lines, lines};
         },
         CodeplugPart::ENCRYPTION_KEYS},
        {"a group list's member taken out",
         [](DocumentChangeTest& t) {
             GroupList& g = *t.cp().group_lists[0];
             g.contacts.removeFirst();
             const QStringList lines{"group list " + g.uuid + " changed contacts"};
             return std::pair{lines, lines};
         },
         CodeplugPart::GROUP_LISTS},
        {"a zone's member and its scan flag taken out",
         [](DocumentChangeTest& t) {
             Zone& z = *t.cp().zones[0];
             z.channels.removeFirst();
             z.scan_list.append(true);
             const QStringList lines{"zone " + z.uuid + " changed channels,scan_list"};
             return std::pair{lines, lines};
         },
         CodeplugPart::ZONES},
        {"a channel renamed, and its contact changed",
         [](DocumentChangeTest& t) {
             Channel& c = *t.cp().channels[0];
             c.name = "Renamed";
             // The first channel must not call this contact already, or contact_uuid would be
             // missing from the expected line.
             c.contact_uuid = t.cp().contacts[1]->uuid;
             const QStringList lines{"channel " + c.uuid + " changed name,contact_uuid"};
             return std::pair{lines, lines};
         },
         CodeplugPart::CHANNELS},
        {"a zone deleted, the bands' zones follow",
         [](DocumentChangeTest& t) {
             auto& zones = t.cp().zones;
             const QString gone = zones[0]->uuid;
             zones.erase(zones.begin());
             // Erasing from the list does not touch the settings, so the test sets the bands'
             // zones itself. One commit then holds both, described with the record line first and
             // the settings line after it.
             t.cp().settings->zone_a = 1;
             t.cp().settings->zone_b = 2;
             return std::pair{QStringList{"zone " + gone + " removed", "settings zone_a,zone_b"},
                              QStringList{"zone " + gone + " added", "settings zone_a,zone_b"}};
         },
         CodeplugPart::ZONES | CodeplugPart::SETTINGS},
        {"the radio name and a DTMF code",
         [](DocumentChangeTest& t) {
             t.cp().settings->radio_name = "Other";
             // Changing one entry reports the whole field: the line says dtmf_codes, without an
             // index.
             t.cp().settings->dtmf_codes[3] = "123";
             const QStringList lines{"settings radio_name,dtmf_codes"};
             return std::pair{lines, lines};
         },
         CodeplugPart::SETTINGS},
        {"the FM and DTMF names blocks",
         [](DocumentChangeTest& t) {
             t.cp().fm_data[0] = char(0x12);
             t.cp().dtmf_names_data[0] = 'A';
             // The order is that of lines_of(), not of the edits above. The DTMF names block
             // counts towards the SETTINGS part, while fm has a part of its own.
             const QStringList lines{"dtmf names", "fm"};
             return std::pair{lines, lines};
         },
         CodeplugPart::SETTINGS | CodeplugPart::FM},
    };
    // The cases share one document and each ends with its edit redone, so edits pile up: the zone
    // deleted later is the one that the swap put first. This is why each edit looks its records up
    // again through cp().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps hold of the state from before the edit, so that it can still be compared once the
        // commit has moved the document on.
        const std::shared_ptr<const CodeplugState> before = document.state();
        const auto [edit, undo] = c.edit(*this);
        ASSERT_TRUE(document.commit(c.name, QString(), &tab));
        // Compares the two states directly, as a check that does not depend on the signals.
        EXPECT_EQ(CodeplugState::difference(*before, *document.state()), c.parts);
        // Stops the test here if the signal did not come exactly once, since sources[0] below
        // would otherwise read past the end.
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0], &tab);
        EXPECT_EQ(heard[0].parts(), c.parts);
        EXPECT_EQ(lines_of(document.last_change()), edit);
        EXPECT_EQ(take(), edit);

        document.undo_stack()->undo();
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0], nullptr);
        EXPECT_EQ(take(), undo);
        document.undo_stack()->redo();
        // Besides checking the description, the redo leaves the document edited, as the next case
        // expects to find it.
        EXPECT_EQ(take(), edit);
    }
}

// The questions tabs ask of a change, and the "everything" change a load makes.
TEST_F(DocumentChangeTest, ChangesAnswerWhatTabsAskAndALoadChangesEverything) {
    // The load made in SetUp is still the last change here. It touches even a uuid that no record
    // has, because it stands for everything.
    EXPECT_EQ(document.last_change().parts(), ALL_CODEPLUG_PARTS);
    EXPECT_TRUE(document.last_change().touches(RecordKind::ZONE, "any"));

    Contact& contact = *cp().contacts[1];
    contact.dmr_id = 4242;
    ASSERT_TRUE(document.commit("Edit"));
    // The questions on this change are all asked before the next commit, after which last_change()
    // is called afresh.
    const CodeplugChange& change = document.last_change();
    EXPECT_TRUE(change.any(RecordKind::CONTACT));
    // The flags narrow the question: the contact was changed, but neither added nor removed, so
    // the list of contacts also counts as unchanged.
    EXPECT_FALSE(change.any(RecordKind::CONTACT, RecordChangeFlag::ADDED | RecordChangeFlag::REMOVED));
    EXPECT_FALSE(change.list_changed(RecordKind::CONTACT));
    // One match among the names is enough: name stayed as it was, but dmr_id changed.
    EXPECT_TRUE(change.field_changed(RecordKind::CONTACT, {"name", "dmr_id"}));
    EXPECT_FALSE(change.field_changed(RecordKind::CONTACT, {"name"}));
    EXPECT_TRUE(change.touches(RecordKind::CONTACT, contact.uuid));
    EXPECT_FALSE(change.touches(RecordKind::CONTACT, cp().contacts[0]->uuid));
    EXPECT_FALSE(change.any(RecordKind::CHANNEL));
    EXPECT_FALSE(change.settings_changed());

    // A channel's fields are named by the channel field table.
    cp().channels[0]->power = PowerLevel::LOW;
    ASSERT_TRUE(document.commit("Edit"));
    EXPECT_FALSE(document.last_change().field_changed(RecordKind::CHANNEL, {"name"}));
    EXPECT_TRUE(document.last_change().field_changed(RecordKind::CHANNEL, {"power"}));

    // A change named by its parts counts every record and field of them.
    const CodeplugChange coarse = CodeplugChange::of_parts(CodeplugPart::ZONES | CodeplugPart::SETTINGS);
    EXPECT_TRUE(coarse.list_changed(RecordKind::ZONE));
    EXPECT_TRUE(coarse.field_changed(RecordKind::ZONE, {"name"}));
    EXPECT_TRUE(coarse.setting_changed({"zone_a"}));
    EXPECT_FALSE(coarse.any(RecordKind::CHANNEL));
    // The parts given to of_parts() come back unchanged, though no single record was named.
    EXPECT_EQ(coarse.parts(), CodeplugPart::ZONES | CodeplugPart::SETTINGS);

    // Typed back to where it was: no change, nothing heard.
    heard.clear();
    parts_heard.clear();
    // This is the value already committed, so commit() finds no difference, returns false and
    // sends no signal.
    contact.dmr_id = 4242;
    EXPECT_FALSE(document.commit("Edit"));
    EXPECT_TRUE(heard.empty());
}

// Tabs, record kinds and the document's parts meet in one mapping each way.
TEST(RecordKindMapping, EveryTabKindAndPartMapsBackAndForth) {
    // One row per tab. A tab without a kind has nothing to map back from, so its part is left
    // empty and is not checked.
    const struct {
        TabId tab;
        std::optional<RecordKind> kind;
        CodeplugParts part;
    } cases[] = {
        {TabId::CHANNELS, RecordKind::CHANNEL, CodeplugPart::CHANNELS},
        {TabId::CONTACTS, RecordKind::CONTACT, CodeplugPart::CONTACTS},
        {TabId::GROUP_LISTS, RecordKind::GROUP_LIST, CodeplugPart::GROUP_LISTS},
        {TabId::ZONES, RecordKind::ZONE, CodeplugPart::ZONES},
        {TabId::ENCRYPTION, RecordKind::ENCRYPTION_KEY, CodeplugPart::ENCRYPTION_KEYS},
        {TabId::DTMF, RecordKind::DTMF_CODE, CodeplugPart::SETTINGS},
        {TabId::ADDRESS_BOOK, std::nullopt, {}},
        {TabId::MESSAGES, std::nullopt, {}},
        {TabId::FM_RADIO, RecordKind::FM, CodeplugPart::FM},
        {TabId::SETTINGS, RecordKind::SETTINGS, CodeplugPart::SETTINGS},
    };
    CodeplugParts all;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.tab));
        EXPECT_EQ(record_kind_of(c.tab), c.kind);
        if (!c.kind) continue;
        EXPECT_EQ(tab_of(*c.kind), c.tab);
        EXPECT_EQ(part_of(*c.kind), c.part);
        // Collects the parts reached through the tabs. DTMF and SETTINGS both add the SETTINGS
        // part, which does no harm in a set. A part that no row covers would make the comparison
        // after the loop fail.
        all |= c.part;
    }
    EXPECT_EQ(all, ALL_CODEPLUG_PARTS);
    // FM_PRESET is checked outside the table because it maps one way only: it leads to the FM tab,
    // but that tab's own kind is FM.
    EXPECT_EQ(tab_of(RecordKind::FM_PRESET), TabId::FM_RADIO);
    EXPECT_EQ(part_of(RecordKind::FM_PRESET), CodeplugParts(CodeplugPart::FM));
    // FILE belongs to no tab and no part, so the answers are an empty optional and an empty set.
    EXPECT_EQ(tab_of(RecordKind::FILE), std::nullopt);
    EXPECT_EQ(part_of(RecordKind::FILE), CodeplugParts());
}
