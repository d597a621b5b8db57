// Test build of libserialport: the port names of a JSON table (QEM_FAKE_SERIAL_PORTS)
// map to pseudo-terminals, which Debian's real library refuses to open. Errors follow
// the real library: SP_ERR_FAIL leaves an OS error code behind for
// sp_last_error_code/sp_last_error_message, per thread as errno is.

#pragma GCC visibility push(default)
#include "fake_serialport.h"

#include <libserialport.h>
#pragma GCC visibility pop

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct sp_port {
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> description;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serial;
    std::optional<std::string> btAddress;
    sp_transport transport = SP_TRANSPORT_NATIVE;
    int vid = -1;
    int pid = -1;
    bool busy = false;
    bool denied = false;
    bool descriptionError = false;
    bool configError = false;
    bool writeZero = false;
    int openDelayMs = 0; // sp_open blocks that long first, as a Bluetooth port does

    int fd = -1;
    // Ptys have no modem lines; kept only so the settings round-trip.
    sp_dtr dtr = SP_DTR_INVALID;
    sp_rts rts = SP_RTS_INVALID;
};

struct sp_port_config {
    int baudrate = -1;
    int bits = -1;
    sp_parity parity = SP_PARITY_INVALID;
    int stopbits = -1;
    sp_rts rts = SP_RTS_INVALID;
    sp_cts cts = SP_CTS_INVALID;
    sp_dtr dtr = SP_DTR_INVALID;
    sp_dsr dsr = SP_DSR_INVALID;
    sp_xonxoff xonXoff = SP_XONXOFF_INVALID;
};

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// --- Last error, per thread like errno ---------------------------------------------

thread_local int t_errorCode = 0;
thread_local std::string t_errorMessage;

sp_return failWith(int code, std::string message) {
    t_errorCode = code;
    t_errorMessage = std::move(message);
    return SP_ERR_FAIL;
}

sp_return failErrno(int code) {
    return failWith(code, std::strerror(code));
}

// Counts and byte totals share the sp_return channel, as in the C library.
sp_return asResult(long n) {
    return static_cast<sp_return>(static_cast<int>(n));
}

// --- Bookkeeping -------------------------------------------------------------------

std::mutex g_mutex;
int g_openPorts = 0;
// The most ports open at the same time since the last fake_sp_reset_log.
int g_peakOpenPorts = 0;
int g_livePorts = 0;
int g_liveConfigs = 0;
int g_liveLists = 0;
std::string g_openedNames;
std::string g_openedNamesSnapshot;
std::string g_written;
std::string g_writtenSnapshot;

void adjust(int& counter, int delta) {
    std::lock_guard lock(g_mutex);
    counter += delta;
}

sp_port* newPort(const sp_port& from) {
    adjust(g_livePorts, 1);
    return new sp_port(from);
}

// --- Port table --------------------------------------------------------------------

struct ListError {
    bool osError = false;
    std::string message;
};

struct Table {
    std::optional<ListError> listError;
    std::vector<sp_port> ports;
};

std::optional<std::string> optionalString(const Json& entry, const char* key) {
    if (!entry.contains(key) || entry[key].is_null())
        return std::nullopt;
    return entry[key].get<std::string>();
}

bool optionalFlag(const Json& entry, const char* key) {
    return entry.contains(key) && entry[key].get<bool>();
}

void rejectUnknownKeys(const Json& object, std::initializer_list<const char*> known,
                       const std::string& where) {
    if (!object.is_object())
        throw std::runtime_error(where + " must be an object");
    for (const auto& item : object.items()) {
        if (std::none_of(known.begin(), known.end(), [&](const char* key) { return item.key() == key; }))
            throw std::runtime_error(where + " has unknown key \"" + item.key() + "\"");
    }
}

sp_port parsePort(const Json& entry, const std::string& where) {
    rejectUnknownKeys(entry,
                      {"name", "path", "description", "transport", "vid", "pid", "serial", "manufacturer",
                       "product", "bt_address", "busy", "denied", "description_error", "config_error",
                       "write_zero", "open_delay_ms"},
                      where);
    sp_port port;
    port.name = entry.at("name").get<std::string>();
    port.path = optionalString(entry, "path");
    port.description = optionalString(entry, "description");
    port.manufacturer = optionalString(entry, "manufacturer");
    port.product = optionalString(entry, "product");
    port.serial = optionalString(entry, "serial");
    port.btAddress = optionalString(entry, "bt_address");
    const std::string transport = entry.value("transport", std::string("native"));
    if (transport == "usb")
        port.transport = SP_TRANSPORT_USB;
    else if (transport == "bluetooth")
        port.transport = SP_TRANSPORT_BLUETOOTH;
    else if (transport == "native")
        port.transport = SP_TRANSPORT_NATIVE;
    else
        throw std::runtime_error(where + ": transport must be usb, bluetooth or native");
    for (auto [key, field] : {std::pair{"vid", &port.vid}, std::pair{"pid", &port.pid}}) {
        if (!entry.contains(key))
            continue;
        *field = entry[key].get<int>();
        if (*field < 0 || *field > 0xFFFF)
            throw std::runtime_error(where + ": " + key + " must be 0..65535");
    }
    port.busy = optionalFlag(entry, "busy");
    port.denied = optionalFlag(entry, "denied");
    port.descriptionError = optionalFlag(entry, "description_error");
    port.configError = optionalFlag(entry, "config_error");
    port.writeZero = optionalFlag(entry, "write_zero");
    if (entry.contains("open_delay_ms")) {
        port.openDelayMs = entry["open_delay_ms"].get<int>();
        if (port.openDelayMs < 0)
            throw std::runtime_error(where + ": open_delay_ms must not be negative");
    }
    return port;
}

// No QEM_FAKE_SERIAL_PORTS means a machine without ports. A broken table fails the
// call and says why on stderr, so a typo in a test does not pass as "no ports".
std::optional<Table> readTable() {
    const char* file = std::getenv("QEM_FAKE_SERIAL_PORTS");
    if (!file || !*file)
        return Table{};
    try {
        std::ifstream in(file);
        if (!in)
            throw std::runtime_error(std::string("cannot read: ") + std::strerror(errno));
        const Json root = Json::parse(in);
        rejectUnknownKeys(root, {"list_error", "ports"}, "the table");
        Table table;
        if (root.contains("list_error") && !root["list_error"].is_null()) {
            const Json& error = root["list_error"];
            rejectUnknownKeys(error, {"os_error", "message"}, "list_error");
            table.listError =
                ListError{error.at("os_error").get<bool>(), error.value("message", std::string())};
        }
        if (root.contains("ports")) {
            const Json& ports = root["ports"];
            if (!ports.is_array())
                throw std::runtime_error("ports must be an array");
            for (size_t i = 0; i < ports.size(); ++i)
                table.ports.push_back(parsePort(ports[i], "ports[" + std::to_string(i) + "]"));
        }
        return table;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake libserialport: %s: %s\n", file, e.what());
        failErrno(EINVAL);
        return std::nullopt;
    }
}

char* text(const std::optional<std::string>& value) {
    return value ? const_cast<char*>(value->c_str()) : nullptr;
}

// --- Terminal settings -------------------------------------------------------------

std::optional<speed_t> speedConstant(int baudrate) {
    static const std::pair<int, speed_t> speeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [rate, constant] : speeds) {
        if (rate == baudrate)
            return constant;
    }
    return std::nullopt;
}

// Fills tio from config; leaves alone what the config leaves alone (-1 / *_INVALID).
sp_return applyConfig(termios& tio, const sp_port_config& config) {
    if (config.baudrate >= 0) {
        const auto speed = speedConstant(config.baudrate);
        if (!speed)
            return SP_ERR_ARG;
        cfsetispeed(&tio, *speed);
        cfsetospeed(&tio, *speed);
    }
    if (config.bits >= 0) {
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        if (config.bits < 5 || config.bits > 8)
            return SP_ERR_ARG;
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | sizes[config.bits - 5];
    }
    if (config.parity != SP_PARITY_INVALID) {
        tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        switch (config.parity) {
        case SP_PARITY_NONE:
            break;
        case SP_PARITY_ODD:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case SP_PARITY_EVEN:
            tio.c_cflag |= PARENB;
            break;
        case SP_PARITY_MARK:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case SP_PARITY_SPACE:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return SP_ERR_ARG;
        }
    }
    if (config.stopbits >= 0) {
        if (config.stopbits != 1 && config.stopbits != 2)
            return SP_ERR_ARG;
        if (config.stopbits == 2)
            tio.c_cflag |= CSTOPB;
        else
            tio.c_cflag &= ~CSTOPB;
    }
    // The real library cannot do DTR/DSR flow control on Linux either.
    if (config.dtr == SP_DTR_FLOW_CONTROL || config.dsr == SP_DSR_FLOW_CONTROL)
        return SP_ERR_SUPP;
    if (config.rts != SP_RTS_INVALID || config.cts != SP_CTS_INVALID) {
        const bool hardware = config.rts == SP_RTS_FLOW_CONTROL || config.cts == SP_CTS_FLOW_CONTROL;
        if (hardware)
            tio.c_cflag |= CRTSCTS;
        else
            tio.c_cflag &= ~CRTSCTS;
    }
    if (config.xonXoff != SP_XONXOFF_INVALID) {
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (config.xonXoff == SP_XONXOFF_IN || config.xonXoff == SP_XONXOFF_INOUT)
            tio.c_iflag |= IXOFF;
        if (config.xonXoff == SP_XONXOFF_OUT || config.xonXoff == SP_XONXOFF_INOUT)
            tio.c_iflag |= IXON;
    }
    return SP_OK;
}

// --- I/O helpers -------------------------------------------------------------------

// Milliseconds left before deadline for poll(); -1 = no deadline.
int pollTimeout(const std::optional<Clock::time_point>& deadline) {
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

std::optional<Clock::time_point> deadlineAfter(unsigned int timeoutMs) {
    if (timeoutMs == 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Reads what is there without waiting: bytes read, 0 when none, -1 with the error
// recorded. A tty read of 0 bytes means the other end hung up; the real library sees
// EIO on a vanished adapter, so report exactly that.
long readAvailable(int fd, char* buf, size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, buf, count);
        if (got > 0)
            return got;
        if (got == 0) {
            failErrno(EIO);
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        failErrno(errno);
        return -1;
    }
}

long writeAvailable(int fd, const char* buf, size_t count) {
    for (;;) {
        const ssize_t put = ::write(fd, buf, count);
        if (put >= 0) {
            std::lock_guard lock(g_mutex);
            g_written.append(buf, static_cast<size_t>(put));
            return put;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        failErrno(errno);
        return -1;
    }
}

// Waits for events on fd until deadline: 1 ready, 0 timed out, -1 error recorded.
int waitFor(int fd, short events, const std::optional<Clock::time_point>& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, pollTimeout(deadline));
        if (ready > 0)
            return 1;
        if (ready == 0)
            return 0;
        if (errno != EINTR) {
            failErrno(errno);
            return -1;
        }
    }
}

// Reads until count bytes arrived or the deadline passed; with returnEarly, stops
// as soon as anything was read.
sp_return blockingRead(sp_port* port, void* buf, size_t count, unsigned int timeoutMs, bool returnEarly) {
    if (!port || port->fd < 0 || (!buf && count > 0))
        return SP_ERR_ARG;
    const auto deadline = deadlineAfter(timeoutMs);
    auto* bytes = static_cast<char*>(buf);
    size_t done = 0;
    while (done < count) {
        const long got = readAvailable(port->fd, bytes + done, count - done);
        if (got < 0)
            return SP_ERR_FAIL;
        done += static_cast<size_t>(got);
        if (done == count || (returnEarly && done > 0))
            break;
        const int ready = waitFor(port->fd, POLLIN, deadline);
        if (ready < 0)
            return SP_ERR_FAIL;
        if (ready == 0)
            break;
    }
    return asResult(static_cast<long>(done));
}

// The config setters of the library: a null config is an argument error.
template <typename T> sp_return setField(sp_port_config* config, T sp_port_config::*field, T value) {
    if (!config)
        return SP_ERR_ARG;
    config->*field = value;
    return SP_OK;
}

} // namespace

extern "C" {

// --- Extras for tests --------------------------------------------------------------

int fake_sp_open_count(void) {
    std::lock_guard lock(g_mutex);
    return g_openPorts;
}

int fake_sp_live_allocations(void) {
    std::lock_guard lock(g_mutex);
    return g_livePorts + g_liveConfigs + g_liveLists;
}

const char* fake_sp_opened_names(void) {
    std::lock_guard lock(g_mutex);
    g_openedNamesSnapshot = g_openedNames;
    return g_openedNamesSnapshot.c_str();
}

const char* fake_sp_written(void) {
    std::lock_guard lock(g_mutex);
    g_writtenSnapshot = g_written;
    return g_writtenSnapshot.c_str();
}

void fake_sp_reset_log(void) {
    std::lock_guard lock(g_mutex);
    g_written.clear();
    g_writtenSnapshot.clear();
    g_openedNames.clear();
    g_openedNamesSnapshot.clear();
    g_peakOpenPorts = g_openPorts;
}

int fake_sp_peak_open_count(void) {
    std::lock_guard lock(g_mutex);
    return g_peakOpenPorts;
}

// --- Enumeration -------------------------------------------------------------------

sp_return sp_get_port_by_name(const char* portname, sp_port** port_ptr) {
    if (!port_ptr)
        return SP_ERR_ARG;
    *port_ptr = nullptr;
    if (!portname)
        return SP_ERR_ARG;
    const auto table = readTable();
    if (!table)
        return SP_ERR_FAIL;
    for (const sp_port& entry : table->ports) {
        if (entry.name == portname) {
            *port_ptr = newPort(entry);
            return SP_OK;
        }
    }
    return SP_ERR_ARG;
}

void sp_free_port(sp_port* port) {
    if (!port)
        return;
    if (port->fd >= 0) {
        // The leak stays counted as an open port; the descriptor itself is not leaked.
        std::fprintf(stderr, "fake libserialport: port %s freed while open\n", port->name.c_str());
        ::close(port->fd);
    }
    adjust(g_livePorts, -1);
    delete port;
}

sp_return sp_copy_port(const sp_port* port, sp_port** copy_ptr) {
    if (!copy_ptr)
        return SP_ERR_ARG;
    *copy_ptr = nullptr;
    if (!port)
        return SP_ERR_ARG;
    sp_port copy = *port;
    copy.fd = -1;
    *copy_ptr = newPort(copy);
    return SP_OK;
}

sp_return sp_list_ports(sp_port*** list_ptr) {
    if (!list_ptr)
        return SP_ERR_ARG;
    *list_ptr = nullptr;
    const auto table = readTable();
    if (!table)
        return SP_ERR_FAIL;
    if (table->listError) {
        if (table->listError->osError)
            return failWith(EIO, table->listError->message);
        return failWith(0, std::strerror(0));
    }
    auto** list = static_cast<sp_port**>(std::calloc(table->ports.size() + 1, sizeof(sp_port*)));
    if (!list)
        return SP_ERR_MEM;
    adjust(g_liveLists, 1);
    for (size_t i = 0; i < table->ports.size(); ++i)
        list[i] = newPort(table->ports[i]);
    *list_ptr = list;
    return SP_OK;
}

void sp_free_port_list(sp_port** ports) {
    if (!ports)
        return;
    for (sp_port** port = ports; *port; ++port)
        sp_free_port(*port);
    std::free(ports);
    adjust(g_liveLists, -1);
}

// --- Port details ------------------------------------------------------------------

char* sp_get_port_name(const sp_port* port) {
    return port ? const_cast<char*>(port->name.c_str()) : nullptr;
}

char* sp_get_port_description(const sp_port* port) {
    if (!port || port->descriptionError)
        return nullptr;
    return text(port->description);
}

sp_transport sp_get_port_transport(const sp_port* port) {
    return port ? port->transport : SP_TRANSPORT_NATIVE;
}

// As in the real library, USB and Bluetooth details exist only for that transport.
sp_return sp_get_port_usb_vid_pid(const sp_port* port, int* usb_vid, int* usb_pid) {
    if (!port || port->transport != SP_TRANSPORT_USB)
        return SP_ERR_ARG;
    if (port->vid < 0 || port->pid < 0)
        return SP_ERR_SUPP;
    if (usb_vid)
        *usb_vid = port->vid;
    if (usb_pid)
        *usb_pid = port->pid;
    return SP_OK;
}

char* sp_get_port_usb_manufacturer(const sp_port* port) {
    return port && port->transport == SP_TRANSPORT_USB ? text(port->manufacturer) : nullptr;
}

char* sp_get_port_usb_product(const sp_port* port) {
    return port && port->transport == SP_TRANSPORT_USB ? text(port->product) : nullptr;
}

char* sp_get_port_usb_serial(const sp_port* port) {
    return port && port->transport == SP_TRANSPORT_USB ? text(port->serial) : nullptr;
}

char* sp_get_port_bluetooth_address(const sp_port* port) {
    return port && port->transport == SP_TRANSPORT_BLUETOOTH ? text(port->btAddress) : nullptr;
}

sp_return sp_get_port_handle(const sp_port* port, void* result_ptr) {
    if (!port || !result_ptr)
        return SP_ERR_ARG;
    *static_cast<int*>(result_ptr) = port->fd;
    return SP_OK;
}

// --- Open / close ------------------------------------------------------------------

sp_return sp_open(sp_port* port, sp_mode flags) {
    if (!port || port->fd >= 0)
        return SP_ERR_ARG;
    int access = 0;
    switch (flags) {
    case SP_MODE_READ_WRITE:
        access = O_RDWR;
        break;
    case SP_MODE_READ:
        access = O_RDONLY;
        break;
    case SP_MODE_WRITE:
        access = O_WRONLY;
        break;
    default:
        return SP_ERR_ARG;
    }
    if (port->openDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(port->openDelayMs));
    if (port->busy)
        return failErrno(EBUSY);
    if (port->denied)
        return failErrno(EACCES);
    if (!port->path)
        return failErrno(ENOENT);

    // Stays non-blocking: the blocking calls wait with poll().
    const int fd = ::open(port->path->c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failErrno(errno);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        return failErrno(error);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        return failErrno(error);
    }
    port->fd = fd;

    std::lock_guard lock(g_mutex);
    ++g_openPorts;
    g_peakOpenPorts = std::max(g_peakOpenPorts, g_openPorts);
    if (!g_openedNames.empty())
        g_openedNames += ',';
    g_openedNames += port->name;
    return SP_OK;
}

sp_return sp_close(sp_port* port) {
    if (!port || port->fd < 0)
        return SP_ERR_ARG;
    const int fd = port->fd;
    port->fd = -1;
    adjust(g_openPorts, -1);
    if (::close(fd) != 0)
        return failErrno(errno);
    return SP_OK;
}

// --- Configuration -----------------------------------------------------------------

sp_return sp_new_config(sp_port_config** config_ptr) {
    if (!config_ptr)
        return SP_ERR_ARG;
    *config_ptr = new sp_port_config;
    adjust(g_liveConfigs, 1);
    return SP_OK;
}

void sp_free_config(sp_port_config* config) {
    if (!config)
        return;
    delete config;
    adjust(g_liveConfigs, -1);
}

sp_return sp_set_config_baudrate(sp_port_config* config, int baudrate) {
    return setField(config, &sp_port_config::baudrate, baudrate);
}

sp_return sp_set_config_bits(sp_port_config* config, int bits) {
    return setField(config, &sp_port_config::bits, bits);
}

sp_return sp_set_config_parity(sp_port_config* config, sp_parity parity) {
    return setField(config, &sp_port_config::parity, parity);
}

sp_return sp_set_config_stopbits(sp_port_config* config, int stopbits) {
    return setField(config, &sp_port_config::stopbits, stopbits);
}

sp_return sp_set_config_dtr(sp_port_config* config, sp_dtr dtr) {
    return setField(config, &sp_port_config::dtr, dtr);
}

sp_return sp_set_config_rts(sp_port_config* config, sp_rts rts) {
    return setField(config, &sp_port_config::rts, rts);
}

// Same rules as the real library: flow control replaces only the settings it owns,
// so DTR/RTS set before it stay on.
sp_return sp_set_config_flowcontrol(sp_port_config* config, sp_flowcontrol flowcontrol) {
    if (!config || flowcontrol < SP_FLOWCONTROL_NONE || flowcontrol > SP_FLOWCONTROL_DTRDSR)
        return SP_ERR_ARG;
    config->xonXoff = flowcontrol == SP_FLOWCONTROL_XONXOFF ? SP_XONXOFF_INOUT : SP_XONXOFF_DISABLED;
    if (flowcontrol == SP_FLOWCONTROL_RTSCTS) {
        config->rts = SP_RTS_FLOW_CONTROL;
        config->cts = SP_CTS_FLOW_CONTROL;
    } else {
        if (config->rts == SP_RTS_FLOW_CONTROL)
            config->rts = SP_RTS_ON;
        config->cts = SP_CTS_IGNORE;
    }
    if (flowcontrol == SP_FLOWCONTROL_DTRDSR) {
        config->dtr = SP_DTR_FLOW_CONTROL;
        config->dsr = SP_DSR_FLOW_CONTROL;
    } else {
        if (config->dtr == SP_DTR_FLOW_CONTROL)
            config->dtr = SP_DTR_ON;
        config->dsr = SP_DSR_IGNORE;
    }
    return SP_OK;
}

sp_return sp_set_config(sp_port* port, const sp_port_config* config) {
    if (!port || port->fd < 0 || !config)
        return SP_ERR_ARG;
    if (port->configError)
        return failErrno(EIO);
    termios tio{};
    if (::tcgetattr(port->fd, &tio) != 0)
        return failErrno(errno);
    if (const sp_return result = applyConfig(tio, *config); result != SP_OK)
        return result;
    if (::tcsetattr(port->fd, TCSANOW, &tio) != 0)
        return failErrno(errno);
    if (config->dtr != SP_DTR_INVALID)
        port->dtr = config->dtr;
    if (config->rts != SP_RTS_INVALID)
        port->rts = config->rts;
    return SP_OK;
}

// --- Data --------------------------------------------------------------------------

sp_return sp_flush(sp_port* port, sp_buffer buffers) {
    if (!port || port->fd < 0)
        return SP_ERR_ARG;
    int queue = 0;
    switch (buffers) {
    case SP_BUF_INPUT:
        queue = TCIFLUSH;
        break;
    case SP_BUF_OUTPUT:
        queue = TCOFLUSH;
        break;
    case SP_BUF_BOTH:
        queue = TCIOFLUSH;
        break;
    default:
        return SP_ERR_ARG;
    }
    if (::tcflush(port->fd, queue) != 0)
        return failErrno(errno);
    return SP_OK;
}

sp_return sp_drain(sp_port* port) {
    if (!port || port->fd < 0)
        return SP_ERR_ARG;
    while (::tcdrain(port->fd) != 0) {
        if (errno != EINTR)
            return failErrno(errno);
    }
    return SP_OK;
}

sp_return sp_input_waiting(sp_port* port) {
    if (!port || port->fd < 0)
        return SP_ERR_ARG;
    int waiting = 0;
    if (::ioctl(port->fd, FIONREAD, &waiting) != 0)
        return failErrno(errno);
    return asResult(waiting);
}

sp_return sp_output_waiting(sp_port* port) {
    if (!port || port->fd < 0)
        return SP_ERR_ARG;
    int waiting = 0;
    if (::ioctl(port->fd, TIOCOUTQ, &waiting) != 0)
        return failErrno(errno);
    return asResult(waiting);
}

sp_return sp_nonblocking_read(sp_port* port, void* buf, size_t count) {
    if (!port || port->fd < 0 || (!buf && count > 0))
        return SP_ERR_ARG;
    const long got = readAvailable(port->fd, static_cast<char*>(buf), count);
    return got < 0 ? SP_ERR_FAIL : asResult(got);
}

sp_return sp_blocking_read(sp_port* port, void* buf, size_t count, unsigned int timeout_ms) {
    return blockingRead(port, buf, count, timeout_ms, false);
}

sp_return sp_blocking_read_next(sp_port* port, void* buf, size_t count, unsigned int timeout_ms) {
    return blockingRead(port, buf, count, timeout_ms, true);
}

sp_return sp_nonblocking_write(sp_port* port, const void* buf, size_t count) {
    if (!port || port->fd < 0 || (!buf && count > 0))
        return SP_ERR_ARG;
    if (port->writeZero)
        return SP_OK;
    const long put = writeAvailable(port->fd, static_cast<const char*>(buf), count);
    return put < 0 ? SP_ERR_FAIL : asResult(put);
}

sp_return sp_blocking_write(sp_port* port, const void* buf, size_t count, unsigned int timeout_ms) {
    if (!port || port->fd < 0 || (!buf && count > 0))
        return SP_ERR_ARG;
    const auto deadline = deadlineAfter(timeout_ms);
    if (port->writeZero) {
        // A stalled line: nothing goes out before the time-out (0 waits for ever, as there).
        ::poll(nullptr, 0, pollTimeout(deadline));
        return SP_OK;
    }
    const auto* bytes = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < count) {
        const long put = writeAvailable(port->fd, bytes + done, count - done);
        if (put < 0)
            return SP_ERR_FAIL;
        done += static_cast<size_t>(put);
        if (done == count)
            break;
        const int ready = waitFor(port->fd, POLLOUT, deadline);
        if (ready < 0)
            return SP_ERR_FAIL;
        if (ready == 0)
            break;
    }
    return asResult(static_cast<long>(done));
}

// --- Errors ------------------------------------------------------------------------

int sp_last_error_code(void) {
    return t_errorCode;
}

char* sp_last_error_message(void) {
    return ::strdup(t_errorMessage.empty() ? std::strerror(t_errorCode) : t_errorMessage.c_str());
}

void sp_free_error_message(char* message) {
    std::free(message);
}

} // extern "C"
