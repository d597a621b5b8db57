#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// One serial port as the system lists it.
struct PortEntry {
    QString name;        // "COM3", "/dev/ttyUSB0"
    QString description; // empty when the library gives none
    bool operator==(const PortEntry&) const = default;
};

// Where detection found an adapter.
struct AdapterInfo {
    QString port;
    int baud = 0;
    QString name; // its identification line, "ELM327" when it printed none
    bool operator==(const AdapterInfo&) const = default;
};

// The serial ports in the order the system enumerates them. Fails with an
// ObdError when the system reports an error while listing.
QList<PortEntry> listPorts();

// Printers, modems and management ports are never opened.
bool isCandidate(const PortEntry& port);
// Lower is tried first: USB serial chips, then Bluetooth, then the rest.
int detectionRank(const PortEntry& port);
// Higher is shown first in the manual list.
int displayRank(const PortEntry& port);
// Every port, likely OBD adapters first.
QList<PortEntry> displayOrder(QList<PortEntry> ports);
// The names to probe: the preferred port first when it is a candidate, then the
// candidates by rank.
QStringList probeOrder(const QList<PortEntry>& ports, const std::optional<QString>& preferred);

struct DetectionTimings {
    std::chrono::milliseconds overall{45000};
    std::chrono::milliseconds writeTimeout{300};
    std::chrono::milliseconds wakePause{250};
    std::chrono::milliseconds answerWindow{1000};
    std::chrono::milliseconds readSlice{100};
};

// What a search found: the adapter, if any, and the ports the system would
// not let this user open (a Linux account outside the device's group).
struct DetectionOutcome {
    std::optional<AdapterInfo> found;
    QStringList refused;
};

// A system error of opening a port that means "not allowed", not "busy":
// EACCES or EPERM on Linux (on Windows a refused port is one in use).
bool isPermissionRefusal(int systemError);
// What the user reads about ports that exist but may not be opened, and how to
// fix it: the group that owns the device, and to log in again.
QString permissionDeniedText(const QStringList& ports);

// Probes the candidate ports with ATI on a worker thread and gives the first
// that answers like an OBD adapter. Only a failure of the listing is raised;
// anything after it, the time limit included, gives nothing. Steps go to the
// detection journal at `journalPath` when given. Setting `cancel` makes the
// worker stop at its next step and the search give nothing. A search waits
// until the worker of an earlier one has let go of its port.
QCoro::Task<std::optional<AdapterInfo>> detectAdapter(std::optional<QString> preferredPort,
                                                      std::optional<QString> journalPath,
                                                      DetectionTimings timings = {},
                                                      std::shared_ptr<std::atomic_bool> cancel = {});
// The same search, with the ports refused on the way.
QCoro::Task<DetectionOutcome> searchAdapter(std::optional<QString> preferredPort,
                                            std::optional<QString> journalPath, DetectionTimings timings = {},
                                            std::shared_ptr<std::atomic_bool> cancel = {});
