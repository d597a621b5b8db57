#include "tuned_vehicles.h"

#include "cloud/backend_client.h"
#include "cloud/backend_error.h"
#include "cloud/telemetry.h"
#include "core/texts.h"
#include "vehicle/logging.h"

#include <QPointer>

namespace {

constexpr auto kStatusProcedure = "qem_vehicle_status";
constexpr auto kFlagProcedure = "flag_qem_vehicle";

// The flag dialog shows the failure as it stands: it must say why in the
// user's language.
BackendError flagFailure(const BackendError& e) {
    switch (e.kind()) {
    case BackendFailure::sessionExpired:
        return BackendError(e.kind(),
                            tr(QStringLiteral("session expirée"), QStringLiteral("session expired")));
    case BackendFailure::http:
        if (e.status() == 403)
            return BackendError(e.kind(),
                                tr(QStringLiteral("Refusé par la base QEM (réservé à l'équipe QEM) : %1"),
                                   QStringLiteral("Refused by the QEM database (QEM staff only): %1"))
                                    .arg(e.message()),
                                e.status());
        return e;
    default:
        return e;
    }
}

ordered_json statusQuestion(const QString& vin, const QList<ModuleCalibration>& calibrations) {
    return ordered_json{{"vin", utf8(vin)}, {"calibration", toJson(calibrations)}};
}

} // namespace

TunedVehicles::TunedVehicles(BackendClient& backend, Telemetry& telemetry, CurrentVin currentVin,
                             CurrentCalibrations currentCalibrations, Today today, QObject* parent)
    : QObject(parent), m_backend(backend), m_telemetry(telemetry), m_currentVin(std::move(currentVin)),
      m_currentCalibrations(std::move(currentCalibrations)), m_today(std::move(today)) {}

void TunedVehicles::setStatus(std::optional<TunedVehicleStatus> status) {
    ++m_latest;
    m_status = std::move(status);
    emit changed();
}

void TunedVehicles::clear() {
    ++m_latest;
    if (!m_status)
        return;
    m_status.reset();
    emit changed();
}

QCoro::Task<> TunedVehicles::refreshTunedStatus() {
    const std::optional<QString> vin = m_currentVin();
    if (!vin || vin->size() != 17 || !m_backend.isUsable())
        co_return;
    const quint64 question = ++m_latest;
    QPointer<TunedVehicles> self(this);
    const std::optional<ordered_json> reply = co_await m_backend.callRpc(
        QString::fromLatin1(kStatusProcedure), statusQuestion(*vin, m_currentCalibrations()), false);
    if (!self)
        co_return;
    if (question != m_latest || m_currentVin() != vin) {
        qCInfo(lcVehicle) << "tuned status dropped: another car or a newer question meanwhile";
        co_return;
    }
    m_status = reply ? TunedVehicleStatus::fromReply(*reply) : std::nullopt;
    if (m_status) {
        const auto match = m_status->reply.find("cal_match");
        m_telemetry.logEvent(
            QStringLiteral("vehicule_qem"),
            ordered_json{{"vin", utf8(*vin)},
                         {"carto_identique", match != m_status->reply.end() && match->is_boolean()
                                                 ? *match
                                                 : ordered_json(nullptr)}});
    }
    emit changed();
}

QCoro::Task<std::optional<TunedVehicleStatus>> TunedVehicles::lookUp(QString vin,
                                                                     QList<ModuleCalibration> calibrations) {
    // Named before the co_await (docs/ARCHITECTURE.md, "Coroutines").
    QCoro::Task<std::optional<ordered_json>> asking =
        m_backend.callRpcStrict(QString::fromLatin1(kStatusProcedure), statusQuestion(vin, calibrations));
    const std::optional<ordered_json> reply = co_await std::move(asking);
    co_return reply ? TunedVehicleStatus::fromReply(*reply) : std::nullopt;
}

QCoro::Task<> TunedVehicles::flagTunedVehicle(QString label, QString mode, QString note, QString owner,
                                              QString tune) {
    const std::optional<QString> vin = m_currentVin();
    if (!vin || vin->size() != 17)
        throw AppError(::tr(QStringLiteral("aucun VIN lu sur ce véhicule"),
                            QStringLiteral("no VIN read on this vehicle")));
    // An update of a car already flagged keeps the day it was tuned.
    const std::optional<QDate> flaggedOn = m_status ? m_status->tunedAt() : std::nullopt;
    const QDate today = flaggedOn.value_or(m_today());
    ordered_json data{{"vin", utf8(*vin)},
                      {"label", utf8(label)},
                      {"owner_name", utf8(owner)},
                      {"tune", utf8(tune)},
                      {"note", utf8(note)},
                      {"mode", utf8(mode)},
                      {"tuned_at", utf8(today.toString(QStringLiteral("yyyy-MM-dd")))}};
    const QList<ModuleCalibration> calibrations = m_currentCalibrations();
    if (!calibrations.isEmpty())
        data["calibration"] = toJson(calibrations);
    QPointer<TunedVehicles> self(this);
    try {
        co_await m_backend.callRpcStrict(QString::fromLatin1(kFlagProcedure), std::move(data));
    } catch (const BackendError& e) {
        throw flagFailure(e);
    }
    if (!self)
        co_return;
    m_telemetry.logEvent(QStringLiteral("marquage_vehicule_qem"), ordered_json{{"vin", utf8(*vin)}});
    co_await refreshTunedStatus();
}
