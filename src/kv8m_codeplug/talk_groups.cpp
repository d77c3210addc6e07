/*
 * Turns a JSON talk group list into group call contacts of a codeplug. The parser yields entries
 * sorted by number, the adder takes a chosen sequence of them, changes the codeplug in place and
 * records each outcome in a report, and the report renders itself as text lines. Running out of
 * room is reported rather than thrown, so contacts added before that point stay.
 */
#include "kv8m_codeplug/talk_groups.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/record_layout.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace kv8m {

// Expects one JSON object mapping number strings to name strings. Throws when the text is not such
// an object, leaving `skipped` unset; single bad entries are only counted, and `skipped` may be
// null.
std::vector<TalkGroup> parse_talk_groups(const QByteArray& json, qint64* skipped) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("Not a talk group list: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject()) throw Error(QStringLiteral("Not a talk group list: not a JSON object"));
    const QJsonObject o = doc.object();
    std::vector<TalkGroup> out;
    out.reserve(size_t(o.size()));
    qint64 left_out = 0;
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        const qint64 number = it.key().toLongLong(&ok);
        if (!ok || number < 1 || number > 16777215 || !it.value().isString()) {
            ++left_out;
            continue;
        }
        // The name may end up empty here; add_talk_groups then supplies one.
        out.push_back({number, it.value().toString().simplified()});
    }
    // Object keys come in text order, where "10" precedes "9", so the numbers are sorted by value.
    std::sort(out.begin(), out.end(), [](const TalkGroup& a, const TalkGroup& b) { return a.number < b.number; });
    if (skipped) *skipped = left_out;
    return out;
}

QStringList TalkGroupAddReport::lines() const {
    QStringList out;
    out << QStringLiteral("Added %1 talk group(s) as group call contacts").arg(added);
    for (const QString& c : cut) out << QStringLiteral("Name cut to fit the radio: %1").arg(c);
    if (!already.isEmpty())
        out << QStringLiteral("Already group contacts, not added again: %1").arg(already.join(QStringLiteral(", ")));
    if (!no_room.isEmpty()) {
        QStringList numbers;
        for (qint64 n : no_room) numbers << QString::number(n);
        out << QStringLiteral("No room for %1 more contact(s) (a codeplug holds %2): %3")
                   .arg(no_room.size())
                   .arg(MAX_CONTACTS)
                   .arg(numbers.join(QStringLiteral(", ")));
    }
    if (no_group_list_room)
        out << QStringLiteral("No group list made: the codeplug holds %1 group lists already").arg(MAX_GROUP_LISTS);
    // An empty name means no list was made, so the member counts are meaningful only inside this
    // branch.
    if (!group_list.isEmpty()) {
        out << QStringLiteral("Group list \"%1\" made with %2 contact(s)").arg(group_list).arg(group_list_members);
        if (group_list_left_out > 0)
            out << QStringLiteral("%1 talk group(s) left out of the group list: it holds at most %2")
                       .arg(group_list_left_out)
                       .arg(MAX_GROUP_LIST_IDS);
    }
    return out;
}

TalkGroupAddReport add_talk_groups(Codeplug& cp, const std::vector<TalkGroup>& groups, const QString& group_list_name) {
    TalkGroupAddReport report;
    QHash<qint64, ContactPtr> existing;
    // When several group contacts share a number, the first one stands for it.
    for (const ContactPtr& c : cp.get_active_contacts())
        if (c->contact_type == ContactType::GROUP && !existing.contains(c->dmr_id)) existing.insert(c->dmr_id, c);
    qsizetype active = qsizetype(cp.get_active_contacts().size());
    QStringList members;  // contact uuids for the group list, in the chosen order
    for (const TalkGroup& g : groups) {
        if (const ContactPtr c = existing.value(g.number)) {
            // A number repeated in `groups` finds its contact already among the members: with 91,
            // 91 the first adds it and the second passes silently.
            if (!members.contains(c->uuid)) {
                report.already << QStringLiteral("%1 (\"%2\")").arg(g.number).arg(c->name);
                members << c->uuid;
            }
            continue;
        }
        // Tested after the lookup, and without ending the loop, so talk groups that already have a
        // contact still join the list when the codeplug is full.
        if (active >= MAX_CONTACTS) {
            report.no_room << g.number;
            continue;
        }
        // The fallback, such as "TG 91", matters because the serializer refuses a contact whose
        // name reads back empty.
        QString name = g.name.isEmpty() ? QStringLiteral("TG %1").arg(g.number) : g.name;
        const QString fitted = fit_encoded_text(name, contact_map::NAME_SIZE);
        if (fitted != name) report.cut << QStringLiteral("%1 \"%2\" -> \"%3\"").arg(g.number).arg(name, fitted);
        Contact contact;
        contact.name = fitted;
        contact.contact_type = ContactType::GROUP;
        contact.dmr_id = g.number;
        // Placed last until the next write renumbers the slots.
        contact.index = int(cp.contacts.size()) + 1;
        const ContactPtr added = cp.add_contact(Contact::make(std::move(contact)));
        // Lets a later repeat of this number find the new contact instead of adding a second.
        existing.insert(g.number, added);
        members << added->uuid;
        ++active;
        ++report.added;
    }
    const QString list_name = group_list_name.trimmed();
    if (!list_name.isEmpty() && !members.isEmpty()) {
        if (qsizetype(cp.get_active_group_lists().size()) >= MAX_GROUP_LISTS) {
            report.no_group_list_room = true;
        } else {
            GroupList list;
            list.name = fit_encoded_text(list_name, group_list_map::NAME_SIZE);
            if (list.name != list_name)
                report.cut << QStringLiteral("group list \"%1\" -> \"%2\"").arg(list_name, list.name);
            list.index = int(cp.group_lists.size()) + 1;
            // Members beyond the limit are dropped from the end: with room for 32, 40 members give
            // 32 kept and 8 left out, though all 40 remain contacts.
            const qsizetype kept = std::min<qsizetype>(members.size(), MAX_GROUP_LIST_IDS);
            list.contacts = members.mid(0, kept);
            report.group_list_left_out = int(members.size() - kept);
            report.group_list_members = int(kept);
            // Copied before `list` is moved from below.
            report.group_list = list.name;
            cp.add_group_list(GroupList::make(std::move(list)));
        }
    }
    return report;
}

}  // namespace kv8m
