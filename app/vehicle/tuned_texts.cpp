#include "tuned_texts.h"

#include "core/texts.h"
#include "diagnostics/trouble_codes.h"

#include <QStringList>

namespace {

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "Reprog atelier du 07/03/2025" / "Shop tune on 03/07/2025".
std::optional<QString> tuneDateLine(const TunedVehicleStatus& status) {
    const std::optional<QDate> date = status.tunedAt();
    if (!date)
        return std::nullopt;
    const bool remote = status.text("mode") == QLatin1String("distance");
    const QString day = twoDigits(date->day());
    const QString month = twoDigits(date->month());
    const QString year = QString::number(date->year());
    if (currentLanguage() == AppLang::en)
        return (remote ? QStringLiteral("Remote tune") : QStringLiteral("Shop tune")) +
               QStringLiteral(" on ") + month + u'/' + day + u'/' + year;
    return (remote ? QStringLiteral("Reprog à distance") : QStringLiteral("Reprog atelier")) +
           QStringLiteral(" du ") + day + u'/' + month + u'/' + year;
}

} // namespace

std::optional<TunedBadgeText> tunedBadgeText(const std::optional<TunedVehicleStatus>& status, bool staff) {
    if (!status || (!staff && status->mismatch()))
        return std::nullopt;
    TunedBadgeText badge;
    badge.mismatch = status->mismatch();
    badge.text = badge.mismatch ? tr(QStringLiteral("CARTO MODIFIÉE"), QStringLiteral("CALIBRATION CHANGED"))
                                : tr(QStringLiteral("REPROGRAMMÉ"), QStringLiteral("QEM TUNED"));
    if (!staff)
        return badge;
    QStringList lines;
    lines << (badge.mismatch
                  ? tr(QStringLiteral("Carto différente de celle relevée au marquage QEM"),
                       QStringLiteral("Calibration differs from the one recorded when flagged by QEM"))
                  : tr(QStringLiteral("Véhicule reprogrammé par QEM Zezidevevav"),
                       QStringLiteral("Vehicle tuned by QEM Zezidevevav")));
    if (const std::optional<QString> date = tuneDateLine(*status))
        lines << *date;
    if (const QString tune = status->text("tune"); !tune.isEmpty())
        lines << tune;
    if (const QString owner = status->text("owner_name"); !owner.isEmpty())
        lines << tr(QStringLiteral("Client : "), QStringLiteral("Customer: ")) + owner;
    badge.toolTip = lines.join(u'\n');
    return badge;
}

std::optional<TunedBannerText> tunedBannerText(const std::optional<TunedVehicleStatus>& status, bool staff) {
    if (!status || (!staff && status->mismatch()))
        return std::nullopt;
    if (status->mismatch())
        return TunedBannerText{
            tr(QStringLiteral("Véhicule QEM — la carto lue ne correspond plus à celle relevée au marquage."),
               QStringLiteral("QEM vehicle — the calibration read no longer matches the one recorded when it "
                              "was flagged.")),
            true};
    const QString tune = status->text("tune");
    const QString detail = staff && !tune.isEmpty() ? QStringLiteral(" (") + tune + u')' : QString();
    return TunedBannerText{tr(QStringLiteral("Véhicule reprogrammé par QEM Zezidevevav%1."),
                              QStringLiteral("Vehicle tuned by QEM Zezidevevav%1."))
                               .arg(detail),
                           false};
}

QString calibrationReferenceText(int modules) {
    if (modules <= 0)
        return tr(
            QStringLiteral("Aucune carto lue sur cette voiture : la référence sera prise à la prochaine "
                           "connexion."),
            QStringLiteral("No calibration read on this car: the reference will be taken at the next "
                           "connection."));
    const QString s = modules >= 2 ? QStringLiteral("s") : QString();
    return tr(QStringLiteral(
                  "%1 calculateur%2 lu%2 : leurs Cal ID / CVN deviennent la référence de la carto QEM."),
              QStringLiteral(
                  "%1 module%2 read: their Cal ID / CVN become the reference of the QEM calibration."))
        .arg(QString::number(modules), s);
}

CalibrationCheckText calibrationCheckText(const std::optional<TunedVehicleStatus>& status,
                                          const QList<ModuleCalibration>& read, bool staff) {
    using Verdict = CalibrationCheckText::Verdict;
    CalibrationCheckText check;
    const std::optional<bool> matches = status ? status->calibrationMatches() : std::nullopt;
    if (matches == true) {
        check.verdict = Verdict::matches;
        check.badge = tr(QStringLiteral("IDENTIQUE"), QStringLiteral("MATCHES"));
        check.note =
            tr(QStringLiteral("La carto lue est celle que QEM a relevée en préparant ce véhicule."),
               QStringLiteral("The calibration read is the one QEM recorded when it tuned this car."));
        return check;
    }
    if (matches == false && staff) {
        check.verdict = Verdict::differs;
        check.badge = tr(QStringLiteral("DIFFÉRENTE"), QStringLiteral("DIFFERS"));
        const QList<CalibrationDifference> differing = status->differences(read);
        QStringList lines;
        for (const CalibrationDifference& difference : differing)
            lines << tr(QStringLiteral("• %1 : Cal ID %2 · CVN %3"),
                        QStringLiteral("• %1: Cal ID %2 · CVN %3"))
                         .arg(moduleNameNow(difference.module), difference.calId,
                              difference.cvn.value_or(QStringLiteral("—")));
        if (lines.isEmpty())
            check.note =
                tr(QStringLiteral("La carto diffère de celle relevée au marquage QEM : un calculateur de "
                                  "la référence n'a pas répondu, ou le serveur n'a pas donné le détail."),
                   QStringLiteral("The calibration differs from the one recorded when flagged by QEM: a "
                                  "module of the reference did not answer, or the server gave no "
                                  "detail."));
        else
            check.note = tr(QStringLiteral("Différent de la carto relevée au marquage QEM :\n"),
                            QStringLiteral("Differs from the calibration recorded when flagged by QEM:\n")) +
                         lines.join(u'\n');
        return check;
    }
    check.badge = tr(QStringLiteral("À COMPARER"), QStringLiteral("TO COMPARE"));
    check.note =
        tr(QStringLiteral("Ces numéros identifient la programmation du calculateur. Ils sont enregistrés "
                          "dans vos logs, et QEM les compare à sa référence pour les véhicules qu'elle a "
                          "préparés."),
           QStringLiteral("These numbers identify the ECU programming. They are saved in your logs, and "
                          "QEM compares them with its reference for the cars it tuned."));
    return check;
}
