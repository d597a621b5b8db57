#include "recalls.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString textMember(const ordered_json& object, const char* name) {
    if (!object.is_object())
        return {};
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? qstr(*found) : QString();
}

const ordered_json* listMember(const ordered_json& object, const char* name) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

qint64 idMember(const ordered_json& object) {
    if (!object.is_object())
        return 0;
    const auto found = object.find("nhtsaIdNumber");
    if (found == object.end() || !found->is_number())
        return 0;
    const double value = std::trunc(found->get<double>());
    if (!std::isfinite(value) || std::abs(value) > double(std::numeric_limits<qint64>::max() / 2))
        return 0;
    return found->is_number_integer() ? found->get<qint64>() : qint64(value);
}

std::optional<QDateTime> parseDate(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime parsed = QDateTime::fromString(text, format);
        if (parsed.isValid())
            return parsed;
    }
    return std::nullopt;
}

bool containsFolded(const QStringList& parts, const QString& search) {
    return search.isEmpty() || parts.join(u' ').toLower().contains(search.toLower());
}

} // namespace

RecallRecord RecallRecord::fromJson(const ordered_json& object) {
    return RecallRecord{textMember(object, "NHTSACampaignNumber"), textMember(object, "ReportReceivedDate"),
                        textMember(object, "Component"),           textMember(object, "Summary"),
                        textMember(object, "Consequence"),         textMember(object, "Remedy"),
                        textMember(object, "Manufacturer")};
}

ordered_json RecallRecord::toJson() const {
    return ordered_json{{"NHTSACampaignNumber", utf8(campaignNumber)},
                        {"ReportReceivedDate", utf8(reportReceivedDate)},
                        {"Component", utf8(component)},
                        {"Summary", utf8(summary)},
                        {"Consequence", utf8(consequence)},
                        {"Remedy", utf8(remedy)},
                        {"Manufacturer", utf8(manufacturer)}};
}

bool RecallRecord::matches(const QString& search) const {
    return containsFolded({campaignNumber, component, summary}, search);
}

BulletinRecord BulletinRecord::fromJson(const ordered_json& object) {
    BulletinRecord bulletin;
    bulletin.number = textMember(object, "manufacturerCommunicationNumber");
    bulletin.nhtsaId = idMember(object);
    bulletin.date = parseDate(textMember(object, "communicationDate"));
    const bool hasSummary = object.is_object() && object.contains("summary");
    bulletin.summary = textMember(object, hasSummary ? "summary" : "subject").trimmed();
    if (const ordered_json* components = listMember(object, "components"))
        for (const ordered_json& component : *components)
            bulletin.components << textMember(component, "name");
    return bulletin;
}

ordered_json BulletinRecord::toJson() const {
    ordered_json components = ordered_json::array();
    for (const QString& name : this->components)
        components.push_back({{"name", utf8(name)}});
    return ordered_json{
        {"manufacturerCommunicationNumber", utf8(number)},
        {"nhtsaIdNumber", nhtsaId},
        {"communicationDate", date ? ordered_json(utf8(date->toString(Qt::ISODateWithMs))) : nullptr},
        {"summary", utf8(summary)},
        {"components", std::move(components)}};
}

QSet<QString> BulletinRecord::mentionedCodes() const {
    static const QRegularExpression code(QStringLiteral("\\b[PCBU][0-9A-F]{4}\\b"));
    QSet<QString> codes;
    auto matches = code.globalMatch(summary.toUpper());
    while (matches.hasNext())
        codes.insert(matches.next().captured(0));
    return codes;
}

bool BulletinRecord::matches(const QString& search) const {
    return containsFolded({number, summary, components.join(u' ')}, search);
}

QString BulletinRecord::dateText() const {
    // The day the service named, in the offset it gave: never moved to local time.
    return date ? date->date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

ordered_json RecallsAndBulletins::toJson() const {
    ordered_json recallList = ordered_json::array();
    for (const RecallRecord& recall : recalls)
        recallList.push_back(recall.toJson());
    ordered_json bulletinList = ordered_json::array();
    for (const BulletinRecord& bulletin : bulletins)
        bulletinList.push_back(bulletin.toJson());
    return ordered_json{{"recalls", std::move(recallList)}, {"bulletins", std::move(bulletinList)}};
}

std::optional<RecallsAndBulletins> RecallsAndBulletins::fromJson(const ordered_json& object) {
    const ordered_json* recallList = listMember(object, "recalls");
    const ordered_json* bulletinList = listMember(object, "bulletins");
    if (!recallList || !bulletinList)
        return std::nullopt;
    RecallsAndBulletins data;
    for (const ordered_json& recall : *recallList)
        data.recalls << RecallRecord::fromJson(recall);
    for (const ordered_json& bulletin : *bulletinList)
        data.bulletins << BulletinRecord::fromJson(bulletin);
    return data;
}

QList<RecallRecord> recallsFromReply(const ordered_json& reply) {
    QList<RecallRecord> recalls;
    if (const ordered_json* results = listMember(reply, "results"))
        for (const ordered_json& result : *results)
            recalls << RecallRecord::fromJson(result);
    return recalls;
}

QList<BulletinRecord> bulletinsFromReply(const ordered_json& reply) {
    QList<BulletinRecord> bulletins;
    QSet<qint64> seen;
    if (const ordered_json* results = listMember(reply, "results"))
        for (const ordered_json& result : *results) {
            const auto issues = result.is_object() ? result.find("safetyIssues") : result.end();
            if (issues == result.end() || !issues->is_object())
                continue;
            if (const ordered_json* communications = listMember(*issues, "manufacturerCommunications"))
                for (const ordered_json& communication : *communications) {
                    BulletinRecord bulletin = BulletinRecord::fromJson(communication);
                    if (bulletin.nhtsaId != 0) {
                        if (seen.contains(bulletin.nhtsaId))
                            continue;
                        seen.insert(bulletin.nhtsaId);
                    }
                    bulletins << std::move(bulletin);
                }
        }
    static const QDateTime undated(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
    std::stable_sort(bulletins.begin(), bulletins.end(),
                     [](const BulletinRecord& a, const BulletinRecord& b) {
                         return a.date.value_or(undated) > b.date.value_or(undated);
                     });
    return bulletins;
}

std::optional<QString> firstDocumentUrl(const ordered_json& reply) {
    if (const ordered_json* results = listMember(reply, "results"))
        for (const ordered_json& result : *results)
            if (const ordered_json* communications = listMember(result, "manufacturerCommunications"))
                for (const ordered_json& communication : *communications)
                    if (const ordered_json* documents = listMember(communication, "associatedDocuments"))
                        for (const ordered_json& document : *documents)
                            if (const QString url = textMember(document, "url"); !url.isEmpty())
                                return url;
    return std::nullopt;
}

BulletinGroups groupBulletins(const QList<BulletinRecord>& bulletins, const QString& search,
                              const QSet<QString>& carCodes) {
    BulletinGroups groups;
    for (const BulletinRecord& bulletin : bulletins) {
        if (!bulletin.matches(search))
            continue;
        (bulletin.mentionedCodes().intersects(carCodes) ? groups.linked : groups.others) << bulletin;
    }
    return groups;
}

QList<RecallRecord> matchingRecalls(const QList<RecallRecord>& recalls, const QString& search) {
    QList<RecallRecord> matching;
    for (const RecallRecord& recall : recalls)
        if (recall.matches(search))
            matching << recall;
    return matching;
}
