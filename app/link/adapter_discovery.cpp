#include "adapter_discovery.h"

#include "core/async.h"
#include "core/journals.h"
#include "core/texts.h"
#include "link/logging.h"
#include "link/obd_error.h"
#include "link/port_worker.h"
#include "link/serialport_api.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QtConcurrent>
#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

QList<PortEntry> sortedByRank(QList<PortEntry> ports, const std::function<int(const PortEntry&)>& rank) {
    std::stable_sort(ports.begin(), ports.end(),
                     [&rank](const PortEntry& a, const PortEntry& b) { return rank(a) < rank(b); });
    return ports;
}

// Runs on the detection worker: every call blocks, every step is journaled.
class PortProber {
public:
    PortProber(const SerialPortApi& api, std::optional<QString> journal, DetectionTimings timings,
               std::shared_ptr<std::atomic_bool> cancelled)
        : m_api(api), m_journal(std::move(journal)), m_timings(timings), m_cancelled(std::move(cancelled)) {}

    DetectionOutcome run(const QStringList& order) {
        note(QStringLiteral("ports à tester : ") + order.join(QStringLiteral(", ")));
        for (const QString& name : order) {
            if (*m_cancelled)
                return {std::nullopt, m_refused};
            if (auto found = probePort(name))
                return {found, m_refused};
        }
        note(QStringLiteral("aucun adaptateur trouvé"));
        return {std::nullopt, m_refused};
    }

private:
    // A worker past its time limit writes nothing more: the journal may already
    // belong to the next detection.
    void note(const QString& text) const {
        if (m_journal && !*m_cancelled)
            journalLine(*m_journal, text);
    }

    void check(int result) const {
        if (result < 0)
            throw std::runtime_error(m_api.lastErrorMessage().toStdString());
    }

    std::optional<AdapterInfo> probePort(const QString& name) {
        for (const int baud : {115200, 38400}) {
            if (*m_cancelled)
                return std::nullopt;
            note(QStringLiteral("%1 : ouverture à %2 bauds").arg(name).arg(baud));
            sp_port* port = nullptr;
            if (m_api.get_port_by_name(name.toLocal8Bit().constData(), &port) != SP_OK ||
                m_api.open(port, SP_MODE_READ_WRITE) != SP_OK) {
                // The code first: reading the message may change errno.
                const int error = m_api.last_error_code();
                note(QStringLiteral("%1 : ouverture impossible (%2)").arg(name, m_api.lastErrorMessage()));
                if (port && isPermissionRefusal(error))
                    m_refused << name;
                if (port)
                    m_api.free_port(port);
                return std::nullopt; // the other rate would meet the same refusal
            }
            std::optional<QString> adapterName;
            try {
                adapterName = askIdentity(name, port, baud);
            } catch (const std::exception& e) {
                note(QStringLiteral("%1 : erreur %2").arg(name, QString::fromStdString(e.what())));
            }
            m_api.close(port);
            m_api.free_port(port);
            if (adapterName)
                return AdapterInfo{name, baud, *adapterName};
        }
        return std::nullopt;
    }

    std::optional<QString> askIdentity(const QString& name, sp_port* port, int baud) {
        configurePort(m_api, port, baud); // a refusal leaves the port as it is
        const auto writeTimeout = static_cast<unsigned>(m_timings.writeTimeout.count());
        // Wake the adapter and end a half-typed line with a whole harmless
        // command: a lone CR would repeat the adapter's last command.
        check(m_api.blocking_write(port, "ATI\r", 4, writeTimeout));
        QThread::msleep(static_cast<unsigned long>(m_timings.wakePause.count()));
        check(m_api.flush(port, SP_BUF_INPUT));
        check(m_api.blocking_write(port, "ATI\r", 4, writeTimeout));

        QString answer;
        QElapsedTimer reading;
        reading.start();
        while (!answer.contains(u'>') && reading.elapsed() < m_timings.answerWindow.count() &&
               !*m_cancelled) {
            char chunk[64];
            const int read = m_api.blocking_read(port, chunk, sizeof chunk,
                                                 static_cast<unsigned>(m_timings.readSlice.count()));
            check(read);
            answer += QString::fromLatin1(chunk, read);
        }
        // Line feeds too (adapters send them until ATL0): the answer stays on one journal line.
        note(QStringLiteral("%1 : réponse [%2]")
                 .arg(name, QString(answer)
                                .replace(u'\r', QStringLiteral("\\r"))
                                .replace(u'\n', QStringLiteral("\\n"))));
        if (!containsAny(answer.toUpper(), {"ELM", "STN", "OBD"}))
            return std::nullopt;

        static const QRegularExpression separators(QStringLiteral("[\r\n>]+"));
        for (const QString& piece : answer.split(separators)) {
            const QString line = piece.trimmed();
            if (!line.isEmpty() && line.toUpper() != QLatin1String("ATI"))
                return line;
        }
        return QStringLiteral("ELM327");
    }

    const SerialPortApi& m_api;
    std::optional<QString> m_journal;
    DetectionTimings m_timings;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    QStringList m_refused;
};

} // namespace

bool isPermissionRefusal(int systemError) {
#ifdef Q_OS_WIN
    Q_UNUSED(systemError);
    return false;
#else
    return systemError == EACCES || systemError == EPERM;
#endif
}

QString permissionDeniedText(const QStringList& ports) {
    // The group that owns the device ("dialout" on Debian and Ubuntu, "uucp" on Arch).
    QString group;
    for (const QString& port : ports)
        if (group.isEmpty())
            group = QFileInfo(port).group();
    if (group.isEmpty() || group == QLatin1String("root"))
        group = QStringLiteral("dialout");
    return ::tr(QStringLiteral("Le port %1 existe, mais votre compte n'a pas le droit de l'ouvrir.\n"
                               "Ajoutez votre compte au groupe « %2 » qui possède ce port (commande : "
                               "sudo usermod -aG %2 $USER), puis fermez votre session et reconnectez-vous."),
                QStringLiteral("The port %1 exists, but your account may not open it.\n"
                               "Add your account to the group “%2” that owns the port (command: "
                               "sudo usermod -aG %2 $USER), then log out and log in again."))
        .arg(ports.join(QStringLiteral(", ")), group);
}

QList<PortEntry> listPorts() {
    const SerialPortApi& api = serialPortApi();
    sp_port** list = nullptr;
    if (const sp_return result = api.list_ports(&list); result != SP_OK) {
        if (list)
            api.free_port_list(list);
        if (result == SP_ERR_FAIL && api.last_error_code() != 0)
            throw ObdError(::tr(QStringLiteral("Impossible de lister les ports série : %1"),
                                QStringLiteral("Unable to list the serial ports: %1"))
                               .arg(api.lastErrorMessage()));
        qCWarning(lcLink) << "port listing failed without a system error";
        return {};
    }
    QStringList names;
    for (int i = 0; list[i]; ++i)
        names << QString::fromLocal8Bit(api.get_port_name(list[i]));
    api.free_port_list(list);

    QList<PortEntry> ports;
    for (const QString& name : names) {
        sp_port* port = nullptr;
        QString description;
        if (api.get_port_by_name(name.toLocal8Bit().constData(), &port) == SP_OK)
            description = api.description(port);
        if (port)
            api.free_port(port);
        ports.append({name, description});
    }
    return ports;
}

bool isCandidate(const PortEntry& port) {
    return !containsAny(port.description.toLower(), {"active management", "modem", "printer", "imprimante"});
}

int detectionRank(const PortEntry& port) {
    const QString text = port.description.toLower();
    if (containsAny(text, {"obdlink", "stn", "ftdi", "ch340", "cp210", "prolific", "usb"}))
        return 0;
    return text.contains(QLatin1String("bluetooth")) ? 1 : 2;
}

int displayRank(const PortEntry& port) {
    const QString text = port.description.toLower();
    if (containsAny(text, {"obdlink", "stn", "scantool"}))
        return 3;
    return containsAny(text, {"bluetooth", "usb serial", "ftdi"}) ? 2 : 1;
}

QList<PortEntry> displayOrder(QList<PortEntry> ports) {
    return sortedByRank(std::move(ports), [](const PortEntry& p) { return -displayRank(p); });
}

QStringList probeOrder(const QList<PortEntry>& ports, const std::optional<QString>& preferred) {
    QList<PortEntry> candidates;
    std::copy_if(ports.begin(), ports.end(), std::back_inserter(candidates), isCandidate);
    candidates = sortedByRank(candidates, detectionRank);
    QStringList order;
    const bool preferredIsCandidate =
        preferred && std::any_of(candidates.begin(), candidates.end(),
                                 [&preferred](const PortEntry& p) { return p.name == *preferred; });
    if (preferredIsCandidate)
        order << *preferred;
    for (const PortEntry& port : candidates)
        if (!preferredIsCandidate || port.name != *preferred)
            order << port.name;
    return order;
}

namespace {
// The last detection's worker: a new detection waits until it has let go of its
// port, so the same port is never opened twice at once.
QFuture<DetectionOutcome>& lastWorker() {
    static QFuture<DetectionOutcome> future;
    return future;
}
} // namespace

QCoro::Task<std::optional<AdapterInfo>> detectAdapter(std::optional<QString> preferredPort,
                                                      std::optional<QString> journalPath,
                                                      DetectionTimings timings,
                                                      std::shared_ptr<std::atomic_bool> cancel) {
    const DetectionOutcome outcome =
        co_await searchAdapter(std::move(preferredPort), std::move(journalPath), timings, std::move(cancel));
    co_return outcome.found;
}

QCoro::Task<DetectionOutcome> searchAdapter(std::optional<QString> preferredPort,
                                            std::optional<QString> journalPath, DetectionTimings timings,
                                            std::shared_ptr<std::atomic_bool> cancel) {
    const QStringList order = probeOrder(listPorts(), preferredPort);
    if (order.isEmpty())
        co_return DetectionOutcome{};

    // A link that just let go of a port has it closed on the port worker: wait
    // for that, so no port is probed while it is still open.
    co_await portWorkDone();

    // A worker that outlives the time limit stops at its next step; its result
    // is discarded and it still closes the port it holds.
    auto cancelled = cancel ? std::move(cancel) : std::make_shared<std::atomic_bool>(false);
    while (lastWorker().isRunning() && !*cancelled)
        co_await QFuture<DetectionOutcome>(lastWorker());
    if (*cancelled)
        co_return DetectionOutcome{};

    Pending<DetectionOutcome> outcome;
    auto* watcher = new QFutureWatcher<DetectionOutcome>;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, outcome]() mutable {
        try {
            outcome.resolve(watcher->result());
        } catch (...) {
            outcome.resolve(DetectionOutcome{});
        }
        watcher->deleteLater();
    });
    const SerialPortApi& api = serialPortApi();
    lastWorker() = QtConcurrent::run(
        &searchWorker(), [&api, order, journalPath, timings, cancelled]() -> DetectionOutcome {
            try {
                return PortProber(api, journalPath, timings, cancelled).run(order);
            } catch (const std::exception& e) {
                qCWarning(lcLink) << "adapter detection failed:" << e.what();
                return DetectionOutcome{};
            }
        });
    watcher->setFuture(lastWorker());

    const auto result = co_await outcome.wait(timings.overall);
    if (!result) {
        cancelled->store(true);
        qCWarning(lcLink) << "adapter detection gave up after" << timings.overall.count() << "ms";
        co_return DetectionOutcome{};
    }
    if (*cancelled)
        co_return DetectionOutcome{};
    co_return *result;
}
