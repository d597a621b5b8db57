#include "obd_session.h"

#include "core/texts.h"
#include "link/obd_reply.h"
#include "link/serial_link.h"

#include <QCoroTimer>
#include <QRegularExpression>

namespace {

QString firstLine(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    const qsizetype end = text.indexOf(lineEnd);
    return end < 0 ? text : text.left(end);
}

bool isPrintableAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u' ' && c <= u'~'; });
}

} // namespace

ObdSession::ObdSession(SerialLink& link, Timings timings) : m_link(link), m_timings(timings) {}

ObdSession::~ObdSession() = default;

ObdError ObdSession::sessionClosed() {
    return ObdError(::tr(QStringLiteral("Port fermé"), QStringLiteral("Port closed")));
}

QCoro::Task<QString> ObdSession::send(QString command, std::chrono::milliseconds timeout) {
    return m_link.send(std::move(command), timeout);
}

QCoro::Task<QString> ObdSession::send(QString command) {
    return m_link.send(std::move(command));
}

QCoro::Task<InitResult> ObdSession::initialise() {
    co_await reset();
    for (const char* command : {"ATE0", "ATL0", "ATS0", "ATH0", "ATAT2", "ATSP0"})
        co_await send(QLatin1String(command));
    InitResult result;
    result.adapterName = co_await readAdapterName();
    result.adapterIdentifier = co_await readAdapterIdentifier();
    co_await checkVehicle();
    co_await readProtocolNumber();
    result.protocol = (co_await send(QStringLiteral("ATDP"))).trimmed();
    co_await restoreDefaultHeader();
    co_return result;
}

// Warm start, or set defaults on adapters that do not know ATWS. An adapter
// that stays silent here still gets the configuration commands.
QCoro::Task<> ObdSession::reset() {
    try {
        const QString reply = co_await send(QStringLiteral("ATWS"), m_timings.reset);
        if (reply.contains(u'?'))
            co_await send(QStringLiteral("ATD"));
    } catch (const ObdError&) {
        co_return;
    }
    co_await QCoro::sleepFor(m_timings.afterReset);
}

QCoro::Task<QString> ObdSession::readAdapterName() {
    const QString ati = (co_await send(QStringLiteral("ATI"))).trimmed();
    QString sti;
    try {
        sti = (co_await send(QStringLiteral("STI"))).trimmed();
    } catch (const ObdError&) {
    }
    co_return firstLine(!sti.isEmpty() && !sti.contains(u'?') ? sti : ati);
}

QCoro::Task<QString> ObdSession::readAdapterIdentifier() {
    for (const auto& [command, label] : {std::pair{"STSN", "STN"}, std::pair{"AT@2", "ID"}}) {
        try {
            const QString line = firstLine((co_await send(QLatin1String(command))).trimmed()).trimmed();
            if (!line.isEmpty() && !line.contains(u'?') && line != QLatin1String("OK") &&
                isPrintableAscii(line))
                co_return QLatin1String(label) + u' ' + line;
        } catch (const ObdError&) {
        }
    }
    co_return QString();
}

QCoro::Task<> ObdSession::checkVehicle() {
    auto answers = [](const QString& reply) {
        return obd::clean(reply).contains(QLatin1String("4100"));
    };
    if (answers(co_await send(QStringLiteral("0100"), m_timings.vehicleCheck)))
        co_return;
    co_await QCoro::sleepFor(m_timings.vehicleRetryPause);
    if (answers(co_await send(QStringLiteral("0100"), m_timings.vehicleCheck)))
        co_return;

    if (co_await detectObdOnUds())
        throw ObdError(::tr(
            QStringLiteral(
                "Ce véhicule utilise la nouvelle norme OBD (OBDonUDS / SAE J1979-2, modèles 2025+).\n"
                "Il n'est pas encore pris en charge par cette version de QEM Zoro : contactez QEM."),
            QStringLiteral("This vehicle uses the new OBD standard (OBDonUDS / SAE J1979-2, 2025+ models).\n"
                           "It is not supported yet by this version of QEM Zoro: contact QEM.")));

    std::optional<double> voltage;
    try {
        QString text = co_await send(QStringLiteral("ATRV"));
        text.remove(QRegularExpression(QStringLiteral("[^0-9.]")));
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            voltage = value;
    } catch (const ObdError&) {
    }
    const QString note =
        !voltage ? QString()
                 : ::tr(QStringLiteral(" (tension lue : %1 V)"), QStringLiteral(" (voltage read: %1 V)"))
                       .arg(formatDecimal(*voltage, 1));
    if (voltage && *voltage < 8.0)
        throw ObdError(::tr(QStringLiteral("L'adaptateur n'est pas alimenté par la voiture%1.\n"
                                           "Vérifiez qu'il est bien enfoncé dans la prise OBD."),
                            QStringLiteral("The adapter is not powered by the car%1.\n"
                                           "Check that it is fully inserted into the OBD port."))
                           .arg(note));
    throw ObdError(
        ::tr(QStringLiteral("L'adaptateur fonctionne mais la voiture ne répond pas%1.\n"
                            "Mettez le contact (ou démarrez le moteur), attendez 5 secondes, puis "
                            "réessayez."),
             QStringLiteral("The adapter works but the car is not responding%1.\n"
                            "Turn the ignition on (or start the engine), wait 5 seconds, then try again."))
            .arg(note));
}

QCoro::Task<> ObdSession::readProtocolNumber() {
    QString digits = obd::clean(co_await send(QStringLiteral("ATDPN")));
    digits.remove(QRegularExpression(QStringLiteral("[^0-9A-C]")));
    const QChar protocol = digits.isEmpty() ? u'6' : digits.back();
    m_can = QStringLiteral("6789BC").contains(protocol);
    m_can11 = protocol == u'6' || protocol == u'8';
}

QCoro::Task<bool> ObdSession::detectObdOnUds() {
    try {
        for (const auto& [protocol, header] : {std::pair{"6", "7DF"}, std::pair{"7", "18DB33F1"}}) {
            co_await send(QStringLiteral("ATSP") + QLatin1String(protocol));
            co_await send(QStringLiteral("ATSH") + QLatin1String(header));
            const QString reply = co_await send(QStringLiteral("22F400"), m_timings.udsRequest);
            if (obd::clean(reply).contains(QLatin1String("62F400"))) {
                try {
                    co_await send(QStringLiteral("22F802"), m_timings.udsRequest);
                } catch (const ObdError&) {
                }
                try {
                    co_await send(QStringLiteral("ATSP0"));
                } catch (const ObdError&) {
                }
                co_return true;
            }
        }
    } catch (const ObdError&) {
    }
    try {
        co_await send(QStringLiteral("ATSP0"));
    } catch (const ObdError&) {
    }
    co_return false;
}

QCoro::Task<> ObdSession::setHeader(QString header) {
    if (m_header == header)
        co_return;
    co_await send(QStringLiteral("ATSH") + header);
    m_header = header;
}

QCoro::Task<> ObdSession::restoreDefaultHeaderAfter(std::exception_ptr& failure) {
    try {
        co_await restoreDefaultHeader();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

QCoro::Task<> ObdSession::restoreDefaultHeader() {
    if (m_can11)
        co_await setHeader(QStringLiteral("7E0"));
    else if (!m_can)
        co_await setHeader(QStringLiteral("686AF1"));
}

QCoro::Task<> ObdSession::useFunctionalHeader() {
    if (m_can11)
        co_await setHeader(QStringLiteral("7DF"));
    else if (!m_can)
        co_await setHeader(QStringLiteral("686AF1"));
}

QCoro::Task<std::optional<QByteArray>> ObdSession::readPid(quint8 pid) {
    return exclusive([this, pid] { return readPidNow(pid); });
}

QCoro::Task<std::optional<QByteArray>> ObdSession::readPidNow(quint8 pid) {
    const QString hex = obd::hexByte(pid);
    const QString reply = co_await send(QStringLiteral("01") + hex + u'1', m_timings.pid);
    co_return obd::payload(reply, QStringLiteral("41") + hex);
}

QCoro::Task<std::optional<QByteArray>> ObdSession::readDid(DidRef did) {
    return exclusive([this, did] { return readDidNow(did); });
}

QCoro::Task<std::optional<QByteArray>> ObdSession::readDidNow(DidRef did) {
    const QString id = obd::hexWord(did.id);
    const bool restore = (m_can11 && did.header != QLatin1String("7E0")) || !m_can;
    std::optional<QByteArray> data;
    std::exception_ptr failure;
    try {
        if (m_can11)
            co_await setHeader(did.header);
        else if (!m_can)
            co_await setHeader(QStringLiteral("6C10F1"));
        const QString reply = co_await send(QStringLiteral("22") + id, m_timings.pid);
        data = obd::payload(reply, QStringLiteral("62") + id);
    } catch (const ObdError&) {
        // Not available: the identifier simply has no value.
    } catch (...) {
        failure = std::current_exception();
    }
    if (restore) {
        try {
            co_await restoreDefaultHeader();
        } catch (const ObdError&) {
            data.reset();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return data;
}
