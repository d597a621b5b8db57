#include "serial_link.h"

#include "core/journals.h"
#include "core/texts.h"
#include "link/logging.h"
#include "link/obd_error.h"
#include "link/serialport_api.h"

#include <QCoroTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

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

void SerialLink::openAt(int baud) {
    sp_port* port = nullptr;
    const bool found = m_api.get_port_by_name(m_portName.toLocal8Bit().constData(), &port) == SP_OK;
    log(QStringLiteral("ouverture %1 à %2 bauds (%3)")
            .arg(m_portName)
            .arg(baud)
            .arg(m_api.description(port)));
    if (!found || m_api.open(port, SP_MODE_READ_WRITE) != SP_OK) {
        const QString message = m_api.lastErrorMessage();
        if (port)
            m_api.free_port(port);
        log(QStringLiteral("échec ouverture : %1").arg(message));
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
    if (const auto refused = configurePort(m_api, port, baud))
        log(QStringLiteral("config %1 bauds refusée : %2").arg(baud).arg(*refused));
    else
        log(QStringLiteral("config %1 bauds OK").arg(baud));
    m_api.flush(port, SP_BUF_BOTH);
    m_port = port;
    m_baud = baud;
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

void SerialLink::failReading(const QString& error) {
    log(QStringLiteral("erreur lecture : %1").arg(error));
    if (m_pending) {
        m_pending->reject(std::make_exception_ptr(ObdError(
            ::tr(QStringLiteral("Liaison perdue : %1"), QStringLiteral("Connection lost: %1")).arg(error))));
        m_pending.reset();
    }
    stopReading();
}

void SerialLink::handleData(const QByteArray& bytes) {
    const QString text = QString::fromLatin1(bytes);
    log(QStringLiteral("<< ") + escapedLineEnds(text));
    m_buffer += text;
    const qsizetype prompt = m_buffer.indexOf(u'>');
    if (prompt < 0)
        return;
    const QString reply = m_buffer.left(prompt);
    m_buffer.clear();
    if (m_pending) {
        m_pending->resolve(reply);
        m_pending.reset();
    }
}

bool SerialLink::writeRaw(const QByteArray& bytes) {
    return m_api.nonblocking_write(m_port, bytes.constData(), static_cast<size_t>(bytes.size())) >= 1;
}

QCoro::Task<QString> SerialLink::send(QString command) {
    return send(std::move(command), m_timings.sendTimeout);
}

QCoro::Task<QString> SerialLink::send(QString command, std::chrono::milliseconds timeout) {
    const std::weak_ptr<int> alive = m_lifetime;
    const AsyncQueue::Turn turn = co_await m_commands.acquire();
    if (alive.expired() || !isOpen())
        throw portClosed();

    m_buffer.clear();
    Pending<QString> reply;
    m_pending = reply;
    log(QStringLiteral(">> ") + command);
    if (!writeRaw(command.toLatin1() + '\r'))
        log(QStringLiteral("écriture refusée (%1)").arg(m_api.lastErrorMessage()));

    std::optional<QString> text = co_await reply.wait(timeout);
    if (alive.expired())
        throw portClosed();
    if (!text) {
        m_pending.reset();
        log(QStringLiteral("-- pas de réponse"));
        throw ObdError(::tr(QStringLiteral("Pas de réponse de l'adaptateur à « %1 »"),
                            QStringLiteral("No response from the adapter to “%1”"))
                           .arg(command));
    }
    co_return *text;
}

QCoro::Task<bool> SerialLink::probe() {
    const std::weak_ptr<int> alive = m_lifetime;
    writeRaw(QByteArray("\r"));
    co_await QCoro::sleepFor(m_timings.probeWake);
    if (alive.expired())
        co_return false;
    m_buffer.clear();
    try {
        const QString reply = (co_await send(QStringLiteral("ATI"), m_timings.probeTimeout)).toUpper();
        co_return reply.contains(QLatin1String("ELM")) || reply.contains(QLatin1String("STN")) ||
            reply.contains(QLatin1String("OBD"));
    } catch (const ObdError&) {
        co_return false;
    }
}

QCoro::Task<> SerialLink::connect() {
    const std::weak_ptr<int> alive = m_lifetime;
    for (const int baud : m_candidates) {
        openAt(baud);
        const bool answered = co_await probe();
        if (alive.expired())
            throw portClosed();
        if (answered) {
            log(QStringLiteral("adaptateur trouvé à %1 bauds").arg(baud));
            co_return;
        }
        close();
        co_await QCoro::sleepFor(m_timings.baudPause);
        if (alive.expired())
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

void SerialLink::close() {
    stopReading();
    // A command waiting for its reply learns at once that none will come.
    if (m_pending) {
        m_pending->reject(std::make_exception_ptr(portClosed()));
        m_pending.reset();
    }
    if (!m_port)
        return;
    if (isOpen())
        m_api.close(m_port);
    m_api.free_port(m_port);
    m_port = nullptr;
}
