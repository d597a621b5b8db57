#include "serial_link.h"

#include "core/journals.h"
#include "core/texts.h"
#include "link/adapter_discovery.h"
#include "link/logging.h"
#include "link/obd_error.h"
#include "link/port_worker.h"
#include "link/serialport_api.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <poll.h>
#endif

namespace {

const QList<int> kStandardBauds{115200, 38400, 500000, 230400, 57600, 9600};

ObdError portClosed() {
    return ObdError(::tr(QStringLiteral("Port fermé"), QStringLiteral("Port closed")));
}

QString escapedLineEnds(QString text) {
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

QString hex4(int value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString textOrEmpty(const char* text) {
    return text ? QString::fromLocal8Bit(text) : QString();
}

// What the adapter sends, as text: printable ASCII and line ends. Noise on the
// line (NUL, bytes from 80 to FF) would otherwise end up inside hex data.
QString printableText(const QByteArray& bytes, int& dropped) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<uchar>(c);
        if ((byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n')
            text += QChar(byte);
        else
            ++dropped;
    }
    return text;
}

// What the two steps of an opening, on the port worker, tell the link.
struct PortLookup {
    bool found = false;
    QString error;
    QString description;
    sp_transport transport = SP_TRANSPORT_NATIVE;
};

struct PortOpen {
    bool opened = false;
    QString error;
    int errorCode = 0;
    std::optional<QString> configRefused;
};

} // namespace

// A port the worker finds and opens for a link. Whoever learns last that the
// link gave it up (the worker ending a step, or the link while no step runs)
// closes and frees it, so a link destroyed during a slow opening leaks nothing.
struct PortOpening {
    std::mutex mutex;
    bool running = false;
    bool abandoned = false;
    sp_port* port = nullptr;
    bool open = false;
};

namespace {

void releasePort(const SerialPortApi* api, sp_port* port, bool open) {
    if (open)
        api->close(port);
    api->free_port(port);
}

void queueRelease(const SerialPortApi* api, sp_port* port, bool open) {
    portWorker().start([api, port, open] { releasePort(api, port, open); });
}

// Ends a step on the worker: the port goes back to the opening, or is released
// when the link gave it up meanwhile.
void endStep(const SerialPortApi* api, PortOpening& opening, sp_port* port, bool open) {
    const std::lock_guard lock(opening.mutex);
    opening.running = false;
    if (opening.abandoned) {
        if (port)
            releasePort(api, port, open);
        port = nullptr;
    }
    opening.port = port;
    opening.open = port && open;
}

PortLookup lookUpPort(const SerialPortApi* api, QByteArray name, std::shared_ptr<PortOpening> opening) {
    PortLookup result;
    sp_port* port = nullptr;
    result.found = api->get_port_by_name(name.constData(), &port) == SP_OK;
    if (!result.found) {
        result.error = api->lastErrorMessage();
        if (port)
            api->free_port(port);
        port = nullptr;
    } else {
        result.description = api->description(port);
        result.transport = api->get_port_transport(port);
    }
    endStep(api, *opening, port, false);
    return result;
}

PortOpen openPort(const SerialPortApi* api, int baud, std::shared_ptr<PortOpening> opening) {
    PortOpen result;
    sp_port* port = nullptr;
    {
        const std::lock_guard lock(opening->mutex);
        port = opening->port;
    }
    if (!port) {
        endStep(api, *opening, nullptr, false);
        return result;
    }
    if (api->open(port, SP_MODE_READ_WRITE) != SP_OK) {
        // The library's error text is per thread: read it here.
        // The code first: reading the message may change errno.
        result.errorCode = api->last_error_code();
        result.error = api->lastErrorMessage();
        api->free_port(port);
        endStep(api, *opening, nullptr, false);
        return result;
    }
    result.opened = true;
    result.configRefused = configurePort(*api, port, baud);
    api->flush(port, SP_BUF_BOTH);
    endStep(api, *opening, port, true);
    return result;
}

// The link no longer wants what the opening holds.
void abandon(const SerialPortApi* api, PortOpening& opening) {
    const std::lock_guard lock(opening.mutex);
    opening.abandoned = true;
    // While a step runs, the worker holds the port and releases it at the end.
    if (!opening.running && opening.port) {
        queueRelease(api, opening.port, opening.open);
        opening.port = nullptr;
    }
}

} // namespace

SerialLink::SerialLink(QString portName, std::optional<int> preferredBaud, Timings timings)
    : m_api(serialPortApi()), m_portName(std::move(portName)), m_candidates(baudCandidates(preferredBaud)),
      m_timings(timings) {}

SerialLink::~SerialLink() {
    close();
}

QList<int> SerialLink::baudCandidates(std::optional<int> preferred) {
    QList<int> bauds;
    if (preferred)
        bauds << *preferred;
    for (int baud : kStandardBauds)
        if (baud != preferred)
            bauds << baud;
    return bauds;
}

void SerialLink::log(const QString& text) const {
    if (m_journal)
        journalLine(*m_journal, text);
}

bool SerialLink::isOpen() const {
    if (!m_port)
        return false;
#ifdef Q_OS_WIN
    void* handle = nullptr;
    return m_api.get_port_handle(m_port, &handle) == SP_OK && handle != nullptr &&
           handle != INVALID_HANDLE_VALUE;
#else
    int handle = -1;
    return m_api.get_port_handle(m_port, &handle) == SP_OK && handle > 0;
#endif
}

QCoro::Task<> SerialLink::openAt(int baud) {
    const std::weak_ptr<int> alive = m_lifetime;
    auto opening = std::make_shared<PortOpening>();
    opening->running = true;
    m_opening = opening;
    const SerialPortApi* api = &m_api;
    // Each step may block (a Bluetooth port takes seconds): on the port worker.
    const PortLookup found =
        co_await QtConcurrent::run(&portWorker(), lookUpPort, api, m_portName.toLocal8Bit(), opening);
    const auto givenUp = [&opening] {
        const std::lock_guard lock(opening->mutex);
        return opening->abandoned;
    };
    if (alive.expired() || givenUp())
        throw portClosed();
    log(QStringLiteral("ouverture %1 à %2 bauds (%3)").arg(m_portName).arg(baud).arg(found.description));
    PortOpen opened;
    if (found.found) {
        {
            const std::lock_guard lock(opening->mutex);
            opening->running = true;
        }
        opened = co_await QtConcurrent::run(&portWorker(), openPort, api, baud, opening);
        if (alive.expired() || givenUp())
            throw portClosed();
    }
    m_opening.reset();
    if (!opened.opened) {
        const QString message = found.found ? opened.error : found.error;
        log(QStringLiteral("échec ouverture : %1").arg(message));
        if (found.found && isPermissionRefusal(opened.errorCode))
            throw ObdError(permissionDeniedText({m_portName}));
        const QString reason = message.isEmpty() ? ::tr(QStringLiteral("port occupé ou absent"),
                                                        QStringLiteral("port busy or missing"))
                                                 : message;
        throw ObdError(
            ::tr(QStringLiteral("Impossible d'ouvrir %1 : %2.\nFermez les autres logiciels qui utilisent "
                                "l'adaptateur (OBDwiz, OBDLink, HP Tuners…)."),
                 QStringLiteral(
                     "Unable to open %1: %2.\nClose other software using the adapter (OBDwiz, OBDLink, "
                     "HP Tuners…)."))
                .arg(m_portName, reason));
    }
    if (opened.configRefused)
        log(QStringLiteral("config %1 bauds refusée : %2").arg(baud).arg(*opened.configRefused));
    else
        log(QStringLiteral("config %1 bauds OK").arg(baud));
    {
        const std::lock_guard lock(opening->mutex);
        m_port = opening->port;
        opening->port = nullptr;
    }
    m_baud = baud;
    m_bluetooth = found.transport == SP_TRANSPORT_BLUETOOTH;
    m_buffer.clear();
    m_unsynced = false;
    m_lost.reset();
    if (!m_hardware)
        describeHardware();
    startReading();
}

void SerialLink::describeHardware() {
    switch (m_api.get_port_transport(m_port)) {
    case SP_TRANSPORT_USB: {
        int vid = 0;
        int pid = 0;
        if (m_api.get_port_usb_vid_pid(m_port, &vid, &pid) != SP_OK)
            vid = pid = 0;
        const QString serial = textOrEmpty(m_api.get_port_usb_serial(m_port));
        QString description = QStringLiteral("USB %1:%2").arg(hex4(vid), hex4(pid));
        if (!serial.isEmpty())
            description += QStringLiteral(" n° ") + serial;
        m_hardware = description;
        log(QStringLiteral("matériel : %1 (%2 %3)")
                .arg(description, textOrEmpty(m_api.get_port_usb_manufacturer(m_port)),
                     textOrEmpty(m_api.get_port_usb_product(m_port))));
        break;
    }
    case SP_TRANSPORT_BLUETOOTH:
        m_hardware =
            (QStringLiteral("BT ") + textOrEmpty(m_api.get_port_bluetooth_address(m_port))).trimmed();
        log(QStringLiteral("matériel : %1").arg(*m_hardware));
        break;
    default:
        break;
    }
}

void SerialLink::startReading() {
    m_context = std::make_unique<QObject>();
    m_reader = new QTimer(m_context.get());
    m_reader->setInterval(m_timings.readerTick);
    QObject::connect(m_reader, &QTimer::timeout, m_context.get(), [this] { readAvailable(false); });
    m_reader->start();
#ifndef Q_OS_WIN
    // Read as soon as the system says the port has data; the tick stays as the
    // fallback for drivers that do not signal.
    int fd = -1;
    if (m_api.get_port_handle(m_port, &fd) == SP_OK && fd > 0) {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, m_context.get());
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_context.get(),
                         [this] { readAvailable(true); });
    }
#endif
}

void SerialLink::stopReading() {
    if (m_reader)
        m_reader->stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_reader = nullptr;
    m_notifier = nullptr;
    // Deleting the context from inside one of its own callbacks is not safe.
    if (m_context)
        m_context.release()->deleteLater();
}

void SerialLink::readAvailable(bool signalled) {
    if (!isOpen())
        return;
    const int waiting = m_api.input_waiting(m_port);
    if (waiting < 0)
        return failReading(m_api.lastErrorMessage());
    if (waiting == 0) {
        // Signalled readable with nothing waiting: the line may have hung up
        // (adapter unplugged), which a read does not always report.
        if (signalled && lineHungUp())
            return failReading(QString::fromLocal8Bit(std::strerror(EIO)));
        return;
    }
    QByteArray bytes(waiting, Qt::Uninitialized);
    const int read = m_api.nonblocking_read(m_port, bytes.data(), static_cast<size_t>(waiting));
    if (read < 0)
        return failReading(m_api.lastErrorMessage());
    if (read > 0)
        handleData(bytes.left(read));
}

bool SerialLink::lineHungUp() const {
#ifdef Q_OS_WIN
    return false;
#else
    int fd = -1;
    if (m_api.get_port_handle(m_port, &fd) != SP_OK || fd <= 0)
        return false;
    pollfd check{fd, POLLIN, 0};
    return ::poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

QString SerialLink::lostText() {
    return ::tr(QStringLiteral("Liaison perdue : l'adaptateur a été débranché ou son port ne répond plus."),
                QStringLiteral("Connection lost: the adapter was unplugged or its port stopped working."));
}

void SerialLink::failReading(const QString& error) {
    log(QStringLiteral("erreur lecture : %1").arg(error));
    failPort(error);
}

void SerialLink::failPort(const QString& error) {
    m_lost = error;
    if (m_pending) {
        m_pending->reject(std::make_exception_ptr(LinkLostError(lostText())));
        m_pending.reset();
    }
    stopReading();
}

void SerialLink::handleData(const QByteArray& bytes) {
    m_lastInput = Clock::now();
    int dropped = 0;
    const QString text = printableText(bytes, dropped);
    QString line = QStringLiteral("<< ") + escapedLineEnds(text);
    if (dropped > 0)
        line += QStringLiteral(" [%1 octet(s) hors ASCII ignoré(s)]").arg(dropped);
    log(line);
    m_buffer += text;
    const qsizetype prompt = m_buffer.indexOf(u'>');
    if (prompt < 0)
        return;
    const QString reply = m_buffer.left(prompt);
    m_buffer.clear();
    if (m_pending) {
        m_pending->resolve(reply);
        m_pending.reset();
    } else if (m_unsynced) {
        // The late prompt of the command that timed out: the adapter is idle again.
        m_unsynced = false;
        log(QStringLiteral("-- invite tardive reçue"));
    }
}

bool SerialLink::writeRaw(const QByteArray& bytes) {
    return m_api.nonblocking_write(m_port, bytes.constData(), static_cast<size_t>(bytes.size())) >= 1;
}

void SerialLink::markUnsynced() {
    m_unsynced = true;
    m_unsyncedSince = Clock::now();
}

QCoro::Task<QString> SerialLink::send(QString command) {
    return send(std::move(command), m_timings.sendTimeout);
}

QCoro::Task<QString> SerialLink::send(QString command, std::chrono::milliseconds timeout) {
    const std::weak_ptr<int> alive = m_lifetime;
    const AsyncQueue::Turn turn = co_await m_commands.acquire();
    if (alive.expired() || !isOpen())
        throw portClosed();
    if (m_lost) {
        // Said in the journal all the same: what the program still tried to do.
        log(QStringLiteral("-- non envoyé (port perdu) : %1").arg(command));
        throw LinkLostError(lostText());
    }
    // A link whose reader stopped (lost) would wait for nothing.
    if (m_unsynced && m_reader) {
        co_await resynchronise(timeout);
        if (alive.expired() || !isOpen())
            throw portClosed();
    }

    m_buffer.clear();
    Pending<QString> reply;
    m_pending = reply;
    log(QStringLiteral(">> ") + command);
    const QByteArray bytes = command.toLatin1() + '\r';
    const int written = m_api.nonblocking_write(m_port, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (written < 0) {
        const QString error = m_api.lastErrorMessage();
        log(QStringLiteral("écriture refusée (%1)").arg(error));
        // A port that fails a write is gone (unplugged): waiting would only delay saying so.
        m_pending.reset();
        failPort(error);
        throw LinkLostError(lostText());
    }
    if (written == 0)
        log(QStringLiteral("écriture refusée (%1)").arg(m_api.lastErrorMessage()));

    std::optional<QString> text = co_await reply.wait(timeout);
    if (alive.expired())
        throw portClosed();
    if (!text) {
        m_pending.reset();
        markUnsynced();
        log(QStringLiteral("-- pas de réponse"));
        throw NoReplyError(::tr(QStringLiteral("Pas de réponse de l'adaptateur à « %1 »"),
                                QStringLiteral("No response from the adapter to “%1”"))
                               .arg(command));
    }
    co_return *text;
}

// Waits for a prompt (true), or until the adapter has been silent for the quiet
// gap since `since` or its last byte (false), at the latest until `deadline`.
QCoro::Task<bool> SerialLink::promptOrQuiet(Clock::time_point since, Clock::time_point deadline) {
    const std::weak_ptr<int> alive = m_lifetime;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point quietEnd = std::max(since, m_lastInput) + m_timings.resyncQuiet;
        const Clock::time_point end = std::min(quietEnd, deadline);
        if (now >= end)
            co_return false;
        Pending<QString> prompt;
        m_pending = prompt;
        const auto got = co_await prompt.wait(std::chrono::ceil<std::chrono::milliseconds>(end - now));
        if (alive.expired())
            throw portClosed();
        if (got)
            co_return true;
        m_pending.reset();
    }
}

// A command timed out: its reply, or its prompt, may still be on the way, and a
// command written into a reply under way stops it ("STOPPED") and shifts every
// later reply by one. So: wait for that prompt or for silence; without a prompt,
// ask for something harmless (never a lone CR, which repeats the last command,
// perhaps a clear) and let its reply, and anything it interrupted, pass.
QCoro::Task<> SerialLink::resynchronise(std::chrono::milliseconds timeout) {
    const std::weak_ptr<int> alive = m_lifetime;
    const Clock::time_point deadline = Clock::now() + m_timings.resyncLimit;
    log(QStringLiteral("-- resynchronisation"));
    if (co_await promptOrQuiet(m_unsyncedSince, deadline)) {
        m_unsynced = false;
        co_return;
    }
    m_buffer.clear();
    Pending<QString> reply;
    m_pending = reply;
    log(QStringLiteral(">> ATI"));
    writeRaw(QByteArrayLiteral("ATI\r"));
    const std::optional<QString> text = co_await reply.wait(timeout);
    if (alive.expired())
        throw portClosed();
    if (!text) {
        m_pending.reset();
        markUnsynced();
        log(QStringLiteral("-- pas de réponse"));
        co_return;
    }
    const Clock::time_point end = Clock::now() + m_timings.resyncLimit;
    while (co_await promptOrQuiet(Clock::now(), end)) {
    }
    m_unsynced = false;
}

QCoro::Task<bool> SerialLink::probe(std::chrono::milliseconds timeout) {
    const std::weak_ptr<int> alive = m_lifetime;
    // The wake-up is a whole harmless command, never a lone CR: an ELM327
    // answers a lone CR by repeating its last command, and an adapter left
    // powered in the car may last have been told to clear the codes. It also
    // ends a half-typed line (the adapter then answers "?").
    writeRaw(QByteArrayLiteral("ATI\r"));
    co_await QCoro::sleepFor(m_timings.probeWake);
    if (alive.expired() || !isOpen())
        co_return false;
    // When the wake-up's answer is still coming, let it end before asking.
    if (!m_buffer.isEmpty()) {
        const Clock::time_point now = Clock::now();
        co_await promptOrQuiet(now, now + m_timings.resyncLimit);
        if (alive.expired())
            co_return false;
    }
    m_buffer.clear();
    try {
        const QString reply = (co_await send(QStringLiteral("ATI"), timeout)).toUpper();
        co_return reply.contains(QLatin1String("ELM")) || reply.contains(QLatin1String("STN")) ||
            reply.contains(QLatin1String("OBD"));
    } catch (const ObdError&) {
        co_return false;
    }
}

QCoro::Task<> SerialLink::connect() {
    const std::weak_ptr<int> alive = m_lifetime;
    const int closings = m_closings;
    const auto closed = [&alive, this, closings] {
        return alive.expired() || m_closings != closings;
    };
    QList<int> rates = m_candidates;
    for (qsizetype i = 0; i < rates.size(); ++i) {
        const int baud = rates[i];
        co_await openAt(baud);
        if (closed())
            throw portClosed();
        if (m_bluetooth && rates.size() > 1) {
            // Over Bluetooth the rate is the radio's business: one try is enough.
            log(QStringLiteral("Bluetooth : un seul débit essayé"));
            rates = {baud};
        }
        const bool answered = co_await probe(m_timings.probeTimeout);
        if (closed())
            throw portClosed();
        if (answered) {
            log(QStringLiteral("adaptateur trouvé à %1 bauds").arg(baud));
            co_return;
        }
        release();
        co_await QCoro::sleepFor(m_timings.baudPause);
        if (closed())
            throw portClosed();
    }
    throw ObdError(
        ::tr(QStringLiteral("L'adaptateur sur %1 ne répond pas.\n"
                            "• Vérifiez que c'est bien lui : débranchez-le, cliquez Actualiser, le port doit "
                            "disparaître.\n"
                            "• Fermez les autres logiciels OBD (OBDwiz, OBDLink, HP Tuners…), puis "
                            "débranchez/rebranchez l'adaptateur.\n"
                            "• Bluetooth : essayez l'autre port COM de l'adaptateur."),
             QStringLiteral(
                 "The adapter on %1 is not responding.\n"
                 "• Make sure it is the right one: unplug it, click Refresh, the port should disappear.\n"
                 "• Close other OBD software (OBDwiz, OBDLink, HP Tuners…), then unplug/replug the "
                 "adapter.\n"
                 "• Bluetooth: try the adapter's other COM port."))
            .arg(m_portName));
}

QCoro::Task<> SerialLink::reopen() {
    const std::weak_ptr<int> alive = m_lifetime;
    const int closings = m_closings;
    const auto closed = [&alive, this, closings] {
        return alive.expired() || m_closings != closings;
    };
    const int baud = m_baud;
    log(QStringLiteral("-- liaison perdue : réouverture de %1").arg(m_portName));
    release();
    const Clock::time_point deadline = Clock::now() + m_timings.reopenPatience;
    for (;;) {
        std::exception_ptr failure;
        try {
            co_await openAt(baud);
        } catch (const ObdError&) {
            failure = std::current_exception();
        }
        if (closed())
            throw portClosed();
        if (!failure) {
            log(QStringLiteral("-- %1 rouvert").arg(m_portName));
            co_return;
        }
        if (Clock::now() >= deadline)
            std::rethrow_exception(failure);
        co_await QCoro::sleepFor(m_timings.reopenRetry);
        if (closed())
            throw portClosed();
    }
}

// Lets go of the port: the reply under way fails at once, the port is closed
// and freed on the port worker.
void SerialLink::release() {
    stopReading();
    // A command waiting for its reply learns at once that none will come.
    if (m_pending) {
        m_pending->reject(std::make_exception_ptr(portClosed()));
        m_pending.reset();
    }
    m_buffer.clear();
    m_unsynced = false;
    if (!m_port)
        return;
    const bool open = isOpen();
    queueRelease(&m_api, std::exchange(m_port, nullptr), open);
}

void SerialLink::close() {
    ++m_closings;
    if (m_opening) {
        abandon(&m_api, *m_opening);
        m_opening.reset();
    }
    release();
}
