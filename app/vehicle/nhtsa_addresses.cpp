#include "nhtsa_addresses.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

QString baseFrom(const char* variable, const char* fallback) {
    QString base = qEnvironmentVariable(variable).trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(fallback);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// UTF-8 percent-encoding of a query component, a space written as "+".
QString component(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, " ").replace(' ', '+'));
}

QString ymmtQuery(const QString& make, const QString& model, const QString& year) {
    return QStringLiteral("make=") + component(make) + QStringLiteral("&model=") + component(model) +
           QStringLiteral("&modelYear=") + component(year);
}

} // namespace

namespace nhtsa {

QString vpicBase() {
    return baseFrom("QEM_VPIC_URL", "https://vpic.nhtsa.dot.gov");
}

QString apiBase() {
    return baseFrom("QEM_NHTSA_URL", "https://api.nhtsa.gov");
}

QString vinDecodeAddress(const QString& vin) {
    return vpicBase() + QStringLiteral("/api/vehicles/DecodeVinValues/") +
           QString::fromLatin1(QUrl::toPercentEncoding(vin)) + QStringLiteral("?format=json");
}

QString recallsAddress(const QString& make, const QString& model, const QString& year) {
    return apiBase() + QStringLiteral("/recalls/recallsByVehicle?") + ymmtQuery(make, model, year);
}

QString bulletinsAddress(const QString& make, const QString& model, const QString& year) {
    return apiBase() + QStringLiteral("/vehicles/byYmmt?") + ymmtQuery(make, model, year) +
           QStringLiteral("&data=manufacturerCommunications&productDetail=all");
}

QString bulletinDocumentsAddress(qint64 nhtsaId) {
    return apiBase() + QStringLiteral("/safetyIssues/byNhtsaId?nhtsaId=") + QString::number(nhtsaId) +
           QStringLiteral("&filter=issueType&filterValue=manufacturerCommunications");
}

QString cacheKey(const QString& make, const QString& model, const QString& year) {
    static const QRegularExpression outside(QStringLiteral("[^A-Z0-9_]"));
    return (make + u'_' + model + u'_' + year).toUpper().replace(outside, QStringLiteral("-"));
}

} // namespace nhtsa
