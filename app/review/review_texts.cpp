#include "review_texts.h"

#include "core/texts.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

QLocale numbers() {
    QLocale locale(currentLanguage() == AppLang::fr ? QLocale::French : QLocale::English);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString clock(double seconds, int tenths) {
    const bool negative = seconds < 0;
    const double scale = tenths ? 10 : 1;
    const qint64 units = qint64(std::llround(std::abs(seconds) * scale));
    const qint64 whole = units / qint64(scale);
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 % 60;
    const qint64 rest = whole % 60;
    QString text = hours ? QStringLiteral("%1:%2:%3")
                               .arg(hours)
                               .arg(minutes, 2, 10, QLatin1Char('0'))
                               .arg(rest, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    if (tenths)
        text += numbers().decimalPoint() + QString::number(units % 10);
    return negative ? u'-' + text : text;
}

} // namespace

QString axisTimeText(double seconds, double step) {
    return clock(seconds, step < 1 ? 1 : 0);
}

QString cursorTimeText(double seconds) {
    return clock(seconds, 1);
}

QString cursorValueText(std::optional<double> value, int decimals, const QString& unit) {
    if (!value)
        return QStringLiteral("—");
    QString number = numbers().toString(*value, 'f', std::clamp(decimals, 0, 8));
    // A small negative value rounded to zero reads as zero, not "-0,0".
    if (number.startsWith(u'-') && number.mid(1).count(QRegularExpression(QStringLiteral("[1-9]"))) == 0)
        number.remove(0, 1);
    return unit.isEmpty() ? number : number + u' ' + unit;
}

QString driveLengthText(double seconds) {
    const qint64 whole = qint64(std::llround(std::max(0.0, seconds)));
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 % 60;
    const qint64 rest = whole % 60;
    if (hours)
        return QStringLiteral("%1 h %2 min %3 s")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest, 2, 10, QLatin1Char('0'));
    if (minutes)
        return QStringLiteral("%1 min %2 s").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 s").arg(rest);
}

QString codesPillText(bool atStart, const QString& codes) {
    if (codes.isEmpty())
        return atStart ? tr(QStringLiteral("Début : aucun code"), QStringLiteral("Start: no code"))
                       : tr(QStringLiteral("Fin : aucun code"), QStringLiteral("End: no code"));
    return (atStart ? tr(QStringLiteral("Codes au début : %1"), QStringLiteral("Start codes: %1"))
                    : tr(QStringLiteral("Codes à la fin : %1"), QStringLiteral("End codes: %1")))
        .arg(codes);
}
