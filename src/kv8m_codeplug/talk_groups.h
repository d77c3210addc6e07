#pragma once
// Talk groups of a DMR network (the network's list: number -> name, as JSON) and
// adding the chosen ones to a codeplug as group-call contacts, optionally with a
// group list of them.
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv8m {

struct TalkGroup {
    qint64 number = 0;
    QString name;
};

// {"91": "Worldwide", "262": "Germany", ...}, sorted by number. Keys that are no
// DMR ID and values that are no text are left out and counted in `skipped`. Throws
// kv8m::Error for a document that is not a JSON object.
std::vector<TalkGroup> parse_talk_groups(const QByteArray& json, qint64* skipped = nullptr);

struct TalkGroupAddReport {
    int added = 0;
    QStringList cut;        // "2621 \"Long name\" -> \"Long nam\""
    QStringList already;    // "91 (\"World\")": a group contact with that number was there
    QList<qint64> no_room;  // numbers past the codeplug's contacts
    QString group_list;     // the group list's name as stored; empty: none made
    int group_list_members = 0;
    int group_list_left_out = 0;  // chosen groups past what a group list holds
    bool no_group_list_room = false;

    // What was done and what was not, one line each.
    QStringList lines() const;
};

// Adds `groups` (in their order) as group-call contacts named as listed, cut to the
// name field; a number the codeplug already has as a group contact is skipped. With a
// group list name, a group list of the chosen groups (those added and those already
// there) is added too.
TalkGroupAddReport add_talk_groups(Codeplug& codeplug, const std::vector<TalkGroup>& groups,
                                   const QString& group_list_name = QString());

}  // namespace kv8m
