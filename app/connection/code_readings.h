#pragma once

#include "diagnostics/freeze_frame.h"
#include "diagnostics/trouble_codes.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class Telemetry;
class VehicleConnection;

// What a reading made for a recording brought back: nothing of it when the
// link failed or changed meanwhile.
struct CodeSnapshot {
    std::optional<TroubleCodeScan> scan;
    std::optional<FreezeFrame> freezeFrame;
};

// The trouble codes read from the connected vehicle (or the demo) and the
// freeze frame that goes with them, with the user's two actions on them:
// reading every module's codes, and clearing them. A new connection voids
// them; a reading that finishes after the link changed is dropped. Each link
// that becomes live (a car or the demo) is read once at once, whatever screen
// is shown: a lit check-engine light is seen without asking.
class CodeReadings : public QObject {
    Q_OBJECT
public:
    CodeReadings(VehicleConnection& connection, Telemetry& telemetry, QObject* parent = nullptr);

    const std::optional<TroubleCodeScan>& lastScan() const { return m_lastScan; }
    const std::optional<FreezeFrame>& freezeFrame() const { return m_freezeFrame; }
    bool isBusy() const { return m_busy; }
    // The last failure or refusal of a reading or clearing, for the screens.
    const std::optional<QString>& message() const { return m_message; }

    // Reads every module's codes (and the freeze frame when codes are stored).
    // Does nothing without a link or while another reading or clearing runs.
    QCoro::Task<> read();
    // Clears the codes, then reads them again; true when the vehicle confirmed.
    QCoro::Task<bool> clear();
    // The reading a recording makes at its start (with the freeze frame when
    // codes are stored) and at its end (codes only), kept as the current one
    // like the user's. Waits for a reading or clearing under way to end first.
    QCoro::Task<CodeSnapshot> readForRecording(bool withFreezeFrame);

    // The codes and freeze frame a recorded drive holds, shown in place of a
    // reading while it plays back; nothing is asked of a car.
    void showStored(std::optional<TroubleCodeScan> scan, std::optional<FreezeFrame> frame);

signals:
    void changed();

private:
    void readOnceLive();
    QCoro::Task<CodeSnapshot> readCodes(bool keepMessage, bool withFreezeFrame = true);
    void forget();

    VehicleConnection& m_connection;
    Telemetry& m_telemetry;
    std::optional<TroubleCodeScan> m_lastScan;
    std::optional<FreezeFrame> m_freezeFrame;
    bool m_busy = false;
    std::optional<QString> m_message;
    // The last clearing was confirmed: the next reading's report says so.
    bool m_cleared = false;
    // The link generation read on becoming live.
    std::optional<quint64> m_readLive;
};
