#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// A safety recall as the NHTSA recalls service gives it.
struct RecallRecord {
    QString campaignNumber; // NHTSACampaignNumber
    QString reportReceivedDate;
    QString component;
    QString summary;
    QString consequence;
    QString remedy;
    QString manufacturer;

    static RecallRecord fromJson(const ordered_json& object);
    // The seven members, under the service's names.
    ordered_json toJson() const;
    // Campaign number, component and summary contain the search text (any case).
    bool matches(const QString& search) const;

    bool operator==(const RecallRecord&) const = default;
};

// A manufacturer's technical bulletin (a "manufacturer communication").
struct BulletinRecord {
    QString number;
    // 0 when the service gave none: such bulletins are never taken for one another.
    qint64 nhtsaId = 0;
    // In the offset the service wrote: its date is the day it names.
    std::optional<QDateTime> date;
    QString summary;
    QStringList components;

    static BulletinRecord fromJson(const ordered_json& object);
    // {"manufacturerCommunicationNumber", "nhtsaIdNumber", "communicationDate",
    //  "summary", "components": [{"name"}]}
    ordered_json toJson() const;
    // The trouble codes the summary mentions (P, C, B or U and four hex digits, as a word).
    QSet<QString> mentionedCodes() const;
    bool matches(const QString& search) const;
    // The date as dd/MM/yyyy, empty without one.
    QString dateText() const;

    bool operator==(const BulletinRecord&) const = default;
};

struct RecallsAndBulletins {
    QList<RecallRecord> recalls;     // in the service's order
    QList<BulletinRecord> bulletins; // newest first

    // The cache file's content: {"recalls": […], "bulletins": […]}.
    ordered_json toJson() const;
    // Nothing unless both lists are there.
    static std::optional<RecallsAndBulletins> fromJson(const ordered_json& object);

    bool operator==(const RecallsAndBulletins&) const = default;
};

// The recalls service's reply: every element of "results".
QList<RecallRecord> recallsFromReply(const ordered_json& reply);
// The bulletins service's reply: the manufacturer communications of every
// result, the first of each id kept, newest first (undated ones last).
QList<BulletinRecord> bulletinsFromReply(const ordered_json& reply);
// The first non-empty "url" of a bulletin's documents reply.
std::optional<QString> firstDocumentUrl(const ordered_json& reply);

// The matching bulletins split in two, each in the list's order: those that
// mention one of the car's codes, and the others.
struct BulletinGroups {
    QList<BulletinRecord> linked;
    QList<BulletinRecord> others;
};
BulletinGroups groupBulletins(const QList<BulletinRecord>& bulletins, const QString& search,
                              const QSet<QString>& carCodes);
QList<RecallRecord> matchingRecalls(const QList<RecallRecord>& recalls, const QString& search);
