#include "time_text.h"

namespace {

QDateTime localMillis(SystemTime when) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(when);
    return QDateTime::fromMSecsSinceEpoch(ms.time_since_epoch().count(), Qt::LocalTime);
}

int subMillisMicros(SystemTime when) {
    const auto us = std::chrono::floor<std::chrono::microseconds>(when).time_since_epoch().count();
    return static_cast<int>(((us % 1000) + 1000) % 1000);
}

} // namespace

QString dateTimeText(SystemTime when) {
    QString text = localMillis(when).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (const int micros = subMillisMicros(when); micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

QString lineTimeText(SystemTime when) {
    return localMillis(when).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString utcIsoText(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString localIsoText(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString localIsoMicrosText(SystemTime when) {
    QString text = localMillis(when).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (const int micros = subMillisMicros(when); micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<QDateTime> parseLocalIso(const QString& text) {
    static const QString pattern = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    if (text.size() < pattern.size())
        return std::nullopt;
    const QDateTime seconds = QDateTime::fromString(text.left(pattern.size()), pattern);
    if (!seconds.isValid())
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(pattern.size());
    if (rest.isEmpty())
        return seconds;
    if (rest.size() < 2 || rest.size() > 10 || rest.front() != u'.')
        return std::nullopt;
    int millis = 0;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (i <= 3)
            millis += (c.unicode() - u'0') * (i == 1 ? 100 : i == 2 ? 10 : 1);
    }
    return seconds.addMSecs(millis);
}
