#pragma once

// Points the program at the test build of libserialport and describes the ports
// it lists. Create one per test executable before the first serial call (the
// library is loaded once per process).
//
// FAKE_SERIALPORT_DIR comes from qem_use_serial_fixtures() in tests/CMakeLists.txt.

#include "fake_serialport.h"
#include "link/port_worker.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <nlohmann/json.hpp>

namespace qem_test {

class FakePorts {
public:
    FakePorts() {
        qputenv("LIBSERIALPORT_PATH", QByteArray(FAKE_SERIALPORT_DIR));
        qputenv("QEM_FAKE_SERIAL_PORTS", QFile::encodeName(tablePath()));
        m_library.setFileName(QStringLiteral(FAKE_SERIALPORT_DIR "/libserialport.so.0"));
        if (!m_library.load())
            qFatal("cannot load the test libserialport: %s", qPrintable(m_library.errorString()));
        setPorts(nlohmann::ordered_json::array());
    }

    // `ports`: the table's "ports" array; `listError`: null or {"os_error", "message"}.
    void setPorts(const nlohmann::ordered_json& ports, const nlohmann::ordered_json& listError = nullptr) {
        const std::string text = nlohmann::ordered_json{{"list_error", listError}, {"ports", ports}}.dump();
        QFile file(tablePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            qFatal("cannot write the port table");
    }

    // One USB adapter port on a pseudo-terminal; `changes` sets keys of the
    // entry as JSON text (null removes one).
    static nlohmann::ordered_json usbPort(const QString& name, const QString& path,
                                          const char* description = "USB Serial Port",
                                          const QByteArray& changes = "{}") {
        nlohmann::ordered_json entry = {{"name", name.toStdString()},
                                        {"path", path.toStdString()},
                                        {"description", description},
                                        {"transport", "usb"},
                                        {"vid", 0x0403},
                                        {"pid", 0x6015},
                                        {"serial", "A12345"},
                                        {"manufacturer", "FTDI"},
                                        {"product", "FT231X USB UART"}};
        const auto parsed = nlohmann::ordered_json::parse(changes.toStdString());
        for (const auto& [key, value] : parsed.items()) {
            if (value.is_null())
                entry.erase(key);
            else
                entry[key] = value;
        }
        return entry;
    }

    // Both count once the port jobs queued so far have run: links close their
    // ports on the port worker.
    int openCount() {
        portWorker().waitForDone();
        return fn<decltype(&fake_sp_open_count)>("fake_sp_open_count")();
    }
    int liveAllocations() {
        portWorker().waitForDone();
        return fn<decltype(&fake_sp_live_allocations)>("fake_sp_live_allocations")();
    }
    QStringList openedNames() {
        const QString names =
            QString::fromUtf8(fn<decltype(&fake_sp_opened_names)>("fake_sp_opened_names")());
        return names.isEmpty() ? QStringList() : names.split(u',');
    }
    // Every byte the program wrote to the ports since the last resetLog().
    QByteArray written() { return QByteArray(fn<decltype(&fake_sp_written)>("fake_sp_written")()); }
    // Whether the bytes hold a carriage return with no command before it: an
    // ELM327 answers one by repeating its last command.
    static bool hasLoneCr(const QByteArray& written) {
        return written.startsWith('\r') || written.contains("\r\r");
    }
    int peakOpenCount() { return fn<decltype(&fake_sp_peak_open_count)>("fake_sp_peak_open_count")(); }
    void resetLog() { fn<decltype(&fake_sp_reset_log)>("fake_sp_reset_log")(); }

private:
    QString tablePath() const { return m_dir.filePath(QStringLiteral("ports.json")); }

    template <typename Fn> Fn fn(const char* name) {
        auto f = reinterpret_cast<Fn>(m_library.resolve(name));
        if (!f)
            qFatal("missing %s in the test libserialport", name);
        return f;
    }

    QTemporaryDir m_dir;
    QLibrary m_library;
};

} // namespace qem_test
