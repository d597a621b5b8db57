// What a vPIC reply of many fields costs the window's thread: reading it into
// a vehicle record and writing the record back as JSON (the Vehicules file).
// A hostile or broken service can answer 100,000 fields; each step must stay
// linear in them.
//
//     build/bench/bench_vehicle_record [--fields N]

#include "core/json.h"
#include "vehicle/vehicle_info.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int fields = 100000;
    if (const qsizetype at = args.indexOf(QStringLiteral("--fields")); at >= 0 && at + 1 < args.size())
        fields = args[at + 1].toInt();

    ordered_json reply = ordered_json::object();
    auto& members = static_cast<std::vector<ordered_json::object_t::value_type>&>(
        reply.get_ref<ordered_json::object_t&>());
    for (int i = 0; i < fields; ++i)
        members.emplace_back("Field" + std::to_string(i), "value " + std::to_string(i));

    for (int size = fields / 8; size <= fields; size *= 2) {
        ordered_json part = ordered_json::object();
        auto& kept = static_cast<std::vector<ordered_json::object_t::value_type>&>(
            part.get_ref<ordered_json::object_t&>());
        kept.reserve(std::size_t(size));
        for (int i = 0; i < size; ++i)
            kept.emplace_back(members[std::size_t(i)].first, members[std::size_t(i)].second);
        QElapsedTimer timer;
        timer.start();
        const VehicleInfo info = VehicleInfo::fromObject(part);
        const qint64 readNs = timer.nsecsElapsed();
        timer.restart();
        const QByteArray written = jsonBytes(info.toJson());
        const qint64 writeNs = timer.nsecsElapsed();
        std::printf("%7d fields: read %8.2f ms, written %8.2f ms (%lld bytes)\n", size, readNs / 1e6,
                    writeNs / 1e6, static_cast<long long>(written.size()));
    }
    return 0;
}
