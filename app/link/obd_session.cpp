#include "obd_session.h"

#include "core/texts.h"
#include "link/obd_reply.h"
#include "link/serial_link.h"

#include <QCoroTimer>
#include <QRegularExpression>

namespace {

bool isBusInitError(const QString& reply) {
    const QString cleaned = obd::clean(reply);
    return cleaned.contains(QLatin1String("BUSINIT")) && cleaned.contains(QLatin1String("ERROR"));
}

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
    const std::weak_ptr<int> alive = m_lifetime;
    const QString previous = std::exchange(m_lastCommand, command);
    // A reply that never came leaves nothing a late copy could repeat.
    const QString previousReply = std::exchange(m_lastReply, QString());
    const QString reply = co_await m_link.send(command, timeout);
    const obd::TidyReply tidy = obd::tidyReply(reply, command, previous, previousReply);
    if (!alive.expired()) {
        m_lastReply = tidy.text;
        for (const QString& line : tidy.dropped)
            m_link.log(QStringLiteral("-- ignoré, %1").arg(line));
    }
    co_return tidy.text;
}

QCoro::Task<QString> ObdSession::send(QString command) {
    return send(std::move(command), m_link.timings().sendTimeout);
}

QCoro::Task<InitResult> ObdSession::initialise(StepReporter onStep) {
    co_await reset();
    // A clone on a Bluetooth module may reboot the module with its reset: the
    // port goes and comes back, and the configuration starts again on it.
    bool lost = false;
    try {
        co_await configure();
    } catch (const ObdError&) {
        if (!m_link.isLost())
            throw;
        lost = true;
    }
    if (lost) {
        co_await m_link.reopen();
        co_await configure();
    }
    InitResult result;
    result.adapterName = co_await readAdapterName();
    result.adapterIdentifier = co_await readAdapterIdentifier();
    if (onStep) {
        onStep(::tr(QStringLiteral("Adaptateur %1 prêt"), QStringLiteral("Adapter %1 ready"))
                   .arg(result.adapterName));
        onStep(::tr(QStringLiteral("Recherche du protocole du véhicule…"),
                    QStringLiteral("Searching for the vehicle's protocol…")));
    }
    co_await checkVehicle();
    co_await readProtocolNumber();
    result.protocol = (co_await send(QStringLiteral("ATDP"))).trimmed();
    co_await restoreDefaultHeader();
    co_return result;
}

QCoro::Task<> ObdSession::configure() {
    for (const char* command : {"ATE0", "ATL0", "ATS0", "ATH0", "ATAT2", "ATSP0"})
        co_await send(QLatin1String(command));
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
    const QString first = co_await send(QStringLiteral("0100"), m_timings.vehicleCheck);
    if (answers(first))
        co_return;
    if (isBusInitError(first) && co_await tryKLineProtocols())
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

// Some adapters' automatic search gives up on a K-line car ("BUS INIT:
// ...ERROR") that wakes once its own protocol is set: each K-line protocol
// is tried once, by hand; none answering leaves the search automatic again.
QCoro::Task<bool> ObdSession::tryKLineProtocols() {
    static const std::pair<const char*, const char*> protocols[] = {
        {"3", "ISO 9141-2"}, {"4", "ISO 14230-4 KWP (5 bauds)"}, {"5", "ISO 14230-4 KWP (rapide)"}};
    m_link.log(
        QStringLiteral("-- recherche automatique en échec sur la ligne K : protocoles essayés un à un"));
    for (const auto& [digit, name] : protocols) {
        co_await send(QStringLiteral("ATSP") + QLatin1String(digit));
        if (obd::clean(co_await send(QStringLiteral("0100"), m_timings.vehicleCheck))
                .contains(QLatin1String("4100"))) {
            m_link.log(QStringLiteral("-- protocole trouvé : %1 (ATSP%2)")
                           .arg(QLatin1String(name), QLatin1String(digit)));
            m_protocolSetByHand = QLatin1String(name);
            co_return true;
        }
    }
    m_link.log(QStringLiteral("-- aucun protocole de la ligne K ne répond"));
    co_await send(QStringLiteral("ATSP0"));
    co_return false;
}

QCoro::Task<> ObdSession::readProtocolNumber() {
    QString digits = obd::clean(co_await send(QStringLiteral("ATDPN")));
    digits.remove(QRegularExpression(QStringLiteral("[^0-9A-C]")));
    m_protocol = digits.isEmpty() ? u'6' : digits.back();
    m_can = QStringLiteral("6789BC").contains(m_protocol);
    m_can11 = m_protocol == u'6' || m_protocol == u'8';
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

std::optional<QString> ObdSession::defaultHeader() const {
    if (m_can11)
        return QStringLiteral("7E0");
    if (m_can)
        return std::nullopt;
    // Each bus's modules listen to its own functional header only.
    if (m_protocol == u'1')
        return QStringLiteral("616AF1");
    if (m_protocol == u'4' || m_protocol == u'5')
        return QStringLiteral("C133F1");
    return QStringLiteral("686AF1");
}

std::optional<QString> ObdSession::functionalHeader() const {
    if (m_can11)
        return QStringLiteral("7DF");
    return defaultHeader();
}

QCoro::Task<bool> ObdSession::setHeader(QString header) {
    if (m_header == header)
        co_return true;
    // Unknown until the adapter confirms: a time-out or a refusal leaves it so.
    const std::optional<QString> previous = std::exchange(m_header, std::nullopt);
    QString reply;
    try {
        reply = co_await send(QStringLiteral("ATSH") + header);
    } catch (const ObdError&) {
        // Nothing reaches a closed port: what was in force still is.
        if (!m_link.isOpen())
            m_header = previous;
        throw;
    }
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
    if (!obd::clean(reply).split(lineEnds).contains(QLatin1String("OK"))) {
        m_link.log(QStringLiteral("-- en-tête %1 refusé").arg(header));
        co_return false;
    }
    m_header = header;
    co_return true;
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
    if (const std::optional<QString> header = defaultHeader())
        co_await setHeader(*header);
}

QCoro::Task<> ObdSession::useFunctionalHeader() {
    if (const std::optional<QString> header = functionalHeader())
        co_await setHeader(*header);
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

// GM's physical header for its manufacturer identifiers on J1850 VPW, its bus.
// On the other buses off CAN it means nothing: the request keeps the default.
std::optional<QString> ObdSession::didHeader(const DidRef& did) const {
    if (m_can11)
        return did.header;
    if (m_protocol == u'2')
        return QStringLiteral("6C10F1");
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> ObdSession::readDidNow(DidRef did) {
    const QString id = obd::hexWord(did.id);
    const std::optional<QString> header = didHeader(did);
    const bool restore = header && header != defaultHeader();
    std::optional<QByteArray> data;
    std::exception_ptr failure;
    try {
        // A header the adapter refused would send the request to the wrong module.
        if (!header || co_await setHeader(*header)) {
            const QString reply = co_await send(QStringLiteral("22") + id, m_timings.pid);
            data = obd::payload(reply, QStringLiteral("62") + id);
        }
    } catch (const ObdError&) {
        // Not available: the identifier simply has no value.
    } catch (...) {
        failure = std::current_exception();
    }
    if (restore || !m_header) {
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
