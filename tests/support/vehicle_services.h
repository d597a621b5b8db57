#pragma once

// What the vehicle tests share: the vPIC and NHTSA addresses of this process
// pointed at the local server, and each test starting from its sample cars.

#include "local_backend.h"

#include <QByteArray>

namespace qem_test {

inline void useLocalVehicleServices(const qem_backend::LocalBackend& server) {
    const QByteArray url = QByteArray::fromStdString(server.url());
    qputenv("QEM_VPIC_URL", url);
    qputenv("QEM_NHTSA_URL", url);
}

// Answering, without faults or recorded requests, knowing only the sample cars.
inline void resetVehicleServices(qem_backend::LocalBackend& server) {
    server.setRefusing(false);
    server.clearFaults();
    server.clearRequests();
    server.withState([](qem_backend::State& state) {
        state.vehicles = {};
        qem_backend::loadVehicleSamples(state.vehicles);
        return 0;
    });
}

} // namespace qem_test
