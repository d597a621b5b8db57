#include "trouble_codes.h"

#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "link/obd_reply.h"
#include "link/obd_session.h"
#include "link/serial_link.h"

#include <algorithm>
#include <exception>

namespace {

QString localIsoMillis(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Pairs from `start` on, in reply order, each code once.
void appendCodes(QList<TroubleCode>& codes, const QByteArray& data, qsizetype start, const QString& module) {
    QList<TroubleCode> found;
    for (qsizetype i = start; i + 1 < data.size(); i += 2) {
        const auto code = decodeCode(static_cast<quint8>(data[i]), static_cast<quint8>(data[i + 1]));
        if (!code)
            continue;
        TroubleCode entry{*code, module};
        if (!found.contains(entry))
            found << entry;
    }
    codes << found;
}

QCoro::Task<QList<TroubleCode>> readService(ObdSession& session, quint8 service,
                                            std::chrono::milliseconds timeout) {
    const QString reply = co_await session.send(obd::hexByte(service), timeout);
    co_return parseCodes(reply, static_cast<quint8>(service + 0x40), busOf(session),
                         session.engineCanId().value_or(QString()));
}

// On 29-bit CAN the engine is not always at address 10: the module that
// knows engine speed is. Asked once a session, with headers on.
QCoro::Task<> findEngine(ObdSession& session, std::chrono::milliseconds timeout) {
    if (busOf(session) != ObdBus::can29 || session.engineCanId())
        co_return;
    const QString id = engineModuleId(co_await session.send(QStringLiteral("0100"), timeout), ObdBus::can29);
    if (!id.isEmpty()) {
        session.setEngineCanId(id);
        session.link().log(QStringLiteral("-- moteur : %1").arg(id));
    }
}

QCoro::Task<TroubleCodeScan> readCodesNow(ObdSession& session, TroubleCodeTimings timings) {
    TroubleCodeScan scan;
    const auto status = co_await session.readPidNow(0x01);
    scan.mil = status && !status->isEmpty() && (static_cast<quint8>(status->at(0)) & 0x80) != 0;

    const ObdBus bus = busOf(session);
    const bool can = bus != ObdBus::nonCan;
    std::exception_ptr failure;
    try {
        // Headers on and the functional address, so every module answers under
        // its own identifier and each frame shows its length.
        if (can) {
            co_await session.send(QStringLiteral("ATH1"));
            co_await session.useFunctionalHeader();
        }
        co_await findEngine(session, timings.readiness);
        scan.stored = co_await readService(session, 0x03, timings.codes);
        scan.pending = co_await readService(session, 0x07, timings.codes);
        if (can)
            scan.permanent = co_await readService(session, 0x0A, timings.codes);
        const QString sinceClear = co_await session.send(QStringLiteral("0101"), timings.readiness);
        const QString thisCycle = co_await session.send(QStringLiteral("0141"), timings.readiness);
        scan.readiness =
            parseReadiness(sinceClear, thisCycle, bus, session.engineCanId().value_or(QString()));
    } catch (...) {
        failure = std::current_exception();
    }
    // Restored on every path; the first failure is the one reported.
    if (can) {
        try {
            co_await session.send(QStringLiteral("ATH0"));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    co_await session.restoreDefaultHeaderAfter(failure);
    if (failure)
        std::rethrow_exception(failure);
    scan.at = QDateTime::currentDateTime();
    co_return scan;
}

QCoro::Task<bool> clearCodesNow(ObdSession& session, TroubleCodeTimings timings) {
    bool accepted = false;
    std::exception_ptr failure;
    try {
        co_await session.useFunctionalHeader();
        const QString reply = co_await session.send(QStringLiteral("04"), timings.clear);
        accepted = isClearConfirmed(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await session.restoreDefaultHeaderAfter(failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return accepted;
}

} // namespace

QString TroubleCode::description() const {
    return describe(code);
}

ordered_json toJson(const TroubleCode& code) {
    return {
        {"code", utf8(code.code)}, {"module", utf8(code.module)}, {"description", utf8(code.description())}};
}

ordered_json toJson(const TroubleCodeScan& scan) {
    auto list = [](const QList<TroubleCode>& codes) {
        ordered_json items = ordered_json::array();
        for (const TroubleCode& code : codes)
            items.push_back(toJson(code));
        return items;
    };
    return {{"at", utf8(localIsoMillis(scan.at))},
            {"mil", scan.mil},
            {"stored", list(scan.stored)},
            {"pending", list(scan.pending)},
            {"permanent", list(scan.permanent)}};
}

ordered_json codeTexts(const QList<TroubleCode>& codes) {
    ordered_json texts = ordered_json::array();
    for (const TroubleCode& code : codes)
        texts.push_back(utf8(code.code));
    return texts;
}

ObdBus busOf(const ObdSession& session) {
    if (session.isCan11())
        return ObdBus::can11;
    return session.isCan() ? ObdBus::can29 : ObdBus::nonCan;
}

std::optional<QString> decodeCode(quint8 a, quint8 b) {
    if (a == 0 && b == 0)
        return std::nullopt;
    static const char letters[] = {'P', 'C', 'B', 'U'};
    return QString(QLatin1Char(letters[a >> 6])) + QString::number((a >> 4) & 0x3) +
           QStringLiteral("%1").arg((a & 0x0F) * 256 + b, 3, 16, QLatin1Char('0')).toUpper();
}

QString moduleName(const QString& canId, const QString& engineId) {
    // On 29-bit CAN the identifier ends with the module's address: 10 the
    // engine, 18 the transmission, unless the car said otherwise.
    if (!engineId.isEmpty() && canId == engineId)
        return tr(QStringLiteral("Moteur (ECM)"), QStringLiteral("Engine (ECM)"));
    const bool usualEngine =
        canId == QLatin1String("7E8") || (engineId.isEmpty() && canId == QLatin1String("18DAF110"));
    if (usualEngine)
        return tr(QStringLiteral("Moteur (ECM)"), QStringLiteral("Engine (ECM)"));
    if (canId == QLatin1String("7EA") || canId == QLatin1String("18DAF118"))
        return tr(QStringLiteral("Boîte (TCM)"), QStringLiteral("Transmission (TCM)"));
    if (canId == QLatin1String("7E9") || canId == QLatin1String("7EB"))
        return tr(QStringLiteral("Calculateur "), QStringLiteral("Module ")) + canId;
    return QStringLiteral("Module ") + canId;
}

QString moduleNameNow(const QString& stored) {
    static const Bilingual kKnown[] = {
        {QStringLiteral("Moteur (ECM)"), QStringLiteral("Engine (ECM)")},
        {QStringLiteral("Boîte (TCM)"), QStringLiteral("Transmission (TCM)")},
        {QStringLiteral("Moteur (PCM)"), QStringLiteral("Engine (PCM)")},
        {QStringLiteral("Moteur"), QStringLiteral("Engine")},
        {QStringLiteral("Boîte de vitesses"), QStringLiteral("Transmission")},
    };
    for (const Bilingual& name : kKnown)
        if (stored == name.fr || stored == name.en)
            return name.text();
    // "Calculateur 7E9" / "Module 7E9". Such a name never stood for the engine
    // or the transmission (those got theirs above), whatever the identifier:
    // an engine found elsewhere left 18DAF110 a plain module.
    for (const QString& prefix : {QStringLiteral("Calculateur "), QStringLiteral("Module ")})
        if (stored.startsWith(prefix) && stored.size() > prefix.size()) {
            const QString canId = stored.mid(prefix.size());
            const bool named = canId == QLatin1String("7E9") || canId == QLatin1String("7EB");
            return (named ? tr(QStringLiteral("Calculateur "), QStringLiteral("Module "))
                          : QStringLiteral("Module ")) +
                   canId;
        }
    return stored;
}

QString engineModuleId(const QString& reply, ObdBus bus) {
    if (bus == ObdBus::nonCan)
        return {};
    const auto ids = bus == ObdBus::can11 ? obd::CanIds::bits11 : obd::CanIds::bits29;
    for (const obd::ModuleReply& module : obd::byModule(reply, ids)) {
        const QByteArray& data = module.data;
        // 41 00 then four bitmap bytes; PID 0C is bit 4 of the second.
        if (data.size() >= 6 && static_cast<quint8>(data[0]) == 0x41 && data[1] == 0 &&
            (static_cast<quint8>(data[3]) & 0x10) != 0)
            return module.id;
    }
    return {};
}

QList<TroubleCode> parseCodes(const QString& reply, quint8 positive, ObdBus bus, const QString& engineId) {
    if (obd::isErrorReply(reply) && !obd::clean(reply).contains(obd::hexByte(positive)))
        return {};
    QList<TroubleCode> codes;
    if (bus != ObdBus::nonCan) {
        const auto ids = bus == ObdBus::can11 ? obd::CanIds::bits11 : obd::CanIds::bits29;
        for (const obd::ModuleReply& module : obd::byModule(reply, ids))
            if (static_cast<quint8>(module.data[0]) == positive)
                appendCodes(codes, module.data, 2, moduleName(module.id, engineId));
        return codes;
    }
    // Off CAN each line is one message without a count byte. With headers on
    // it starts with priority, target (6B, or the tester F1 on KWP) and source,
    // and ends with a check byte.
    const QString module = tr(QStringLiteral("Moteur (PCM)"), QStringLiteral("Engine (PCM)"));
    for (const obd::ModuleReply& message : obd::messages(reply)) {
        const QByteArray& data = message.data;
        if (static_cast<quint8>(data[0]) == positive) {
            appendCodes(codes, data, 1, module);
        } else if (data.size() >= 5 && static_cast<quint8>(data[3]) == positive &&
                   (static_cast<quint8>(data[1]) == 0x6B || static_cast<quint8>(data[1]) == 0xF1)) {
            appendCodes(codes, data.mid(3, data.size() - 4), 1, module);
        }
    }
    return codes;
}

bool isClearConfirmed(const QString& reply) {
    const QList<obd::ModuleReply> messages = obd::messages(reply);
    return std::any_of(messages.begin(), messages.end(), [](const obd::ModuleReply& message) {
        return static_cast<quint8>(message.data[0]) == 0x44;
    });
}

QCoro::Task<TroubleCodeScan> readCodes(ObdSession& session, TroubleCodeTimings timings) {
    return session.exclusive([&session, timings] { return readCodesNow(session, timings); });
}

QCoro::Task<bool> clearCodes(ObdSession& session, TroubleCodeTimings timings) {
    return session.exclusive([&session, timings] { return clearCodesNow(session, timings); });
}

bool isGatewayProtected(const QString& vin) {
    return vin.size() == 17 && (vin[0] == u'1' || vin[0] == u'2' || vin[0] == u'3') && vin[1] == u'C' &&
           QStringLiteral("JKLMNPRSTVWXY").contains(vin[9]);
}

QString clearRefusedMessage(const QString& vin) {
    if (isGatewayProtected(vin))
        return tr(
            QStringLiteral("Effacement refusé : depuis 2018, les Dodge, RAM, Jeep et Chrysler ont une "
                           "passerelle de sécurité (SGW) qui bloque l'effacement des codes par les outils "
                           "non autorisés. La lecture des codes fonctionne. Contactez QEM pour "
                           "l'effacement."),
            QStringLiteral("Clearing refused: since 2018, Dodge, RAM, Jeep and Chrysler vehicles have a "
                           "security gateway (SGW) that blocks code clearing by unauthorized tools. Reading "
                           "codes works. Contact QEM to clear the codes."));
    return tr(QStringLiteral("Le calculateur a refusé l'effacement (moteur à l'arrêt, contact mis ?)"),
              QStringLiteral("The ECU refused to clear the codes (engine off, ignition on?)"));
}

QString readFailedMessage(const QString& failure) {
    return tr(QStringLiteral("Lecture impossible : "), QStringLiteral("Unable to read: ")) + failure;
}

QString clearFailedMessage(const QString& failure) {
    return tr(QStringLiteral("Effacement impossible : "), QStringLiteral("Unable to clear: ")) + failure;
}
