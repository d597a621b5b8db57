#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// The folder's bound. Event batches are dropped, oldest first, to stay within
// it; reports are never dropped (they are few and each one matters).
struct KeptCallLimits {
    int maxFiles = 200;
    qint64 maxBytes = 20 * 1024 * 1024;
};

// A remote procedure call that could not reach the backend, and the user it
// was made for: it is sent again only on that user's behalf.
struct KeptCall {
    QString fn;
    QString user;
    ordered_json body;
};

// The Envois folder of the data folder, one JSON file per call, named by the
// time it was kept ("{microseconds}-{counter}_{fn}.json") so that names sort in
// the order the calls were made and never collide.
class KeptCalls {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    inline static const QString kFolder = QStringLiteral("Envois");
    inline static const QString kEventBatch = QStringLiteral("report_events");

    explicit KeptCalls(KeptCallLimits limits = {}, Clock clock = &std::chrono::system_clock::now);

    // Writes the call as {"fn", "body", "user"}; false when it was not kept
    // (no room for an event batch, or the folder cannot be written). Never throws.
    bool keep(const KeptCall& call) const;

    // The kept files, oldest first. Throws FolderError when the folder cannot be reached.
    static QStringList files();

    // What a kept file holds: its call; or nothing, with `damaged` set when
    // the file can never be sent (not a regular file, too large, not JSON, a
    // procedure name that is not one, no user, no body) and clear when the
    // system only refused to open it for now (rights, another program holding
    // it), so it is kept for the next try.
    struct Reading {
        std::optional<KeptCall> call;
        bool damaged = false;
    };
    static Reading read(const QString& path);

private:
    KeptCallLimits m_limits;
    Clock m_clock;
};
