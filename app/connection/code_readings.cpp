#include "code_readings.h"

#include "cloud/telemetry.h"
#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/async.h"
#include "core/detached.h"
#include "diagnostics/code_reports.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <algorithm>

CodeReadings::CodeReadings(VehicleConnection& connection, Telemetry& telemetry, QObject* parent)
    : QObject(parent), m_connection(connection), m_telemetry(telemetry) {
    connect(&connection, &VehicleConnection::vehicleReset, this, &CodeReadings::forget);
    connect(&connection, &VehicleConnection::changed, this, &CodeReadings::readOnceLive);
    // A replay shows the codes its log holds; no car is asked.
    connect(&connection, &VehicleConnection::replayStarted, this, [this] {
        if (const ReplayLink* replay = m_connection.replay())
            showStored(replay->storedCodes(), replay->storedFreezeFrame());
    });
}

void CodeReadings::readOnceLive() {
    const LinkStatus status = m_connection.status();
    if ((status != LinkStatus::live && status != LinkStatus::demo) || !m_connection.link())
        return;
    const quint64 generation = m_connection.generation();
    if (m_readLive == generation)
        return;
    m_readLive = generation;
    // After the connection's own steps have returned: the link is polling by then.
    QTimer::singleShot(0, this, [this, generation] {
        if (m_connection.generation() == generation)
            runDetached(read());
    });
}

void CodeReadings::forget() {
    m_lastScan.reset();
    m_freezeFrame.reset();
    m_message.reset();
    m_cleared = false;
    emit changed();
}

void CodeReadings::showStored(std::optional<TroubleCodeScan> scan, std::optional<FreezeFrame> frame) {
    m_lastScan = std::move(scan);
    m_freezeFrame = std::move(frame);
    m_message.reset();
    m_cleared = false;
    emit changed();
}

QCoro::Task<> CodeReadings::read() {
    co_await readCodes(false);
}

QCoro::Task<CodeSnapshot> CodeReadings::readForRecording(bool withFreezeFrame) {
    QPointer<CodeReadings> self(this);
    while (m_busy) {
        co_await waitForSignal(this, &CodeReadings::changed, std::chrono::milliseconds(100));
        if (!self)
            co_return CodeSnapshot{};
    }
    co_return co_await readCodes(false, withFreezeFrame);
}

// Without the freeze frame, the one already shown stays only while its code
// is still stored: it is the same frame the engine module keeps.
QCoro::Task<CodeSnapshot> CodeReadings::readCodes(bool keepMessage, bool withFreezeFrame) {
    VehicleLink* link = m_connection.link();
    // A replay shows the log's codes: there is no car to read, nothing to report.
    if (!link || m_busy || m_connection.status() == LinkStatus::replay)
        co_return CodeSnapshot{};
    QPointer<CodeReadings> self(this);
    const quint64 generation = m_connection.generation();
    auto stale = [&] {
        return m_connection.generation() != generation;
    };
    m_busy = true;
    if (!keepMessage)
        m_message.reset();
    // The old freeze frame never passes for the one of this reading.
    std::optional<FreezeFrame> previousFrame = std::exchange(m_freezeFrame, std::nullopt);
    emit changed();

    CodeSnapshot snapshot;
    std::exception_ptr failure;
    try {
        TroubleCodeScan scan = co_await link->readCodes();
        if (!self)
            co_return CodeSnapshot{};
        if (!stale()) {
            m_lastScan = scan;
            snapshot.scan = scan;
            std::optional<FreezeFrame> frame;
            const bool stillStored = previousFrame && std::any_of(scan.stored.begin(), scan.stored.end(),
                                                                  [&](const TroubleCode& c) {
                                                                      return c.code == previousFrame->code;
                                                                  });
            if (!withFreezeFrame)
                frame = stillStored ? previousFrame : std::nullopt;
            else if (!scan.stored.isEmpty())
                frame = co_await link->readFreezeFrame();
            if (!self)
                co_return CodeSnapshot{};
            if (!stale()) {
                m_freezeFrame = frame;
                if (withFreezeFrame)
                    snapshot.freezeFrame = frame;
                const QString vin = m_connection.vin().value_or(QString());
                m_telemetry.report(
                    QStringLiteral("report_dtc"),
                    reportDtcMembers(vin, scan, m_freezeFrame, std::exchange(m_cleared, false)));
                m_telemetry.logEvent(QStringLiteral("lecture_codes"), codesReadEventData(scan));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return CodeSnapshot{};
    // A reading of an earlier link tells nothing of the car connected now.
    if (failure && !stale())
        m_message = readFailedMessage(failureText(failure));
    m_busy = false;
    emit changed();
    co_return stale() ? CodeSnapshot{} : snapshot;
}

QCoro::Task<bool> CodeReadings::clear() {
    VehicleLink* link = m_connection.link();
    if (!link || m_busy || m_connection.status() == LinkStatus::replay)
        co_return false;
    QPointer<CodeReadings> self(this);
    const quint64 generation = m_connection.generation();
    m_busy = true;
    m_message.reset();
    emit changed();

    bool ok = false;
    std::optional<QString> message;
    try {
        ok = co_await link->clearCodes();
        if (!self)
            co_return false;
        const QString vin = m_connection.vin().value_or(QString());
        m_telemetry.logEvent(QStringLiteral("effacement_codes"), codesClearedEventData(ok, vin));
        if (!ok)
            message = clearRefusedMessage(vin);
    } catch (...) {
        if (!self)
            co_return false;
        ok = false;
        message = clearFailedMessage(failureText(std::current_exception()));
    }
    m_busy = false;
    if (m_connection.generation() != generation) {
        emit changed();
        co_return ok;
    }
    m_cleared = ok;
    m_message = message;
    co_await readCodes(true);
    co_return ok;
}
