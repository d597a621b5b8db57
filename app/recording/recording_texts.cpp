#include "recording_texts.h"

#include "core/texts.h"

#include <cmath>

QString minutesSeconds(std::chrono::milliseconds elapsed) {
    const long long seconds = std::max<long long>(0, elapsed.count() / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    return minutesSeconds(std::chrono::milliseconds(std::llround(seconds * 1000)));
}

QString profileSummaryLine(const LogProfile& profile) {
    const bool misfires =
        std::any_of(profile.channels.cbegin(), profile.channels.cend(),
                    [](const QString& id) { return id.startsWith(QLatin1String("misfire_")); });
    QString line =
        ::tr(QStringLiteral("%1 voies"), QStringLiteral("%1 channels")).arg(profile.channels.size());
    if (misfires)
        line += ::tr(QStringLiteral(" · ratés"), QStringLiteral(" · misfires"));
    if (!profile.custom.isEmpty())
        line += ::tr(QStringLiteral(" · %1 constructeur"), QStringLiteral(" · %1 manufacturer"))
                    .arg(profile.custom.size());
    return line;
}

QString logDateText(const QDateTime& date) {
    return date.toString(QStringLiteral("dd/MM HH:mm"));
}

QString logDetailLine(const LogInfo& info) {
    QString line = durationText(info.durationS);
    if (info.dtcCount >= 1)
        line += QStringLiteral("  ·  %1 code(s)").arg(info.dtcCount);
    if (info.sent)
        line += ::tr(QStringLiteral("  ·  envoyé"), QStringLiteral("  ·  sent"));
    return line;
}

QString channelChipText(const ChannelInfo& channel, std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return channel.label + QStringLiteral("  —");
    QString text = channel.label + QStringLiteral("  ") + formatDecimal(*value, channel.decimals);
    // A no-break space: a chip that wraps keeps the value with its unit.
    if (!channel.unit.isEmpty())
        text += QChar(0x00A0) + channel.unit;
    return text;
}

QString logSavedNotice(const LogInfo& info) {
    return info.encrypted ? ::tr(QStringLiteral("Log enregistré et chiffré. Cliquez sur « Envoyer à QEM »."),
                                 QStringLiteral("Log saved and encrypted. Click “Send to QEM”."))
                          : ::tr(QStringLiteral("Log enregistré (NON chiffré : clé QEM absente)."),
                                 QStringLiteral("Log saved (NOT encrypted: QEM key missing)."));
}

QString unsavedDrivesSavedNotice(qsizetype count, const QString& folder) {
    if (count == 1)
        return ::tr(QStringLiteral("Log enregistré dans %1."), QStringLiteral("Log saved in %1."))
            .arg(folder);
    return ::tr(QStringLiteral("%1 logs enregistrés dans %2."), QStringLiteral("%1 logs saved in %2."))
        .arg(count)
        .arg(folder);
}

QString recordingFailedText(const QString& error) {
    return ::tr(QStringLiteral("Enregistrement impossible : %1"), QStringLiteral("Recording failed: %1"))
        .arg(error);
}

std::optional<LogInfo> currentReport(const std::optional<LogInfo>& own, const QList<LogInfo>& logs) {
    if (own)
        return own;
    if (!logs.isEmpty() && !logs.first().sent)
        return logs.first();
    return std::nullopt;
}

QString pdfReportButtonText() {
    return tr(QStringLiteral("RAPPORT PDF"), QStringLiteral("PDF REPORT"));
}
