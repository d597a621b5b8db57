// qem_backend_dev: the local backend as a program, for running QEM Zoro against
// it by hand (see the README). Runs until interrupted.

#include "local_backend.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

constexpr const char* kUsage = R"(usage: qem_backend_dev --port N [--users FILE] [--anon-key KEY]
                       [--https FOLDER] [--config FILE] [--app-versions FILE]
                       [--tuned FILE]

A stand-in for the shop's backend on 127.0.0.1:N (authentication, tables and
remote procedures, object store) and for the public NHTSA services (vPIC VIN
decoding, recalls, bulletins; sample cars, the demo car among them; point
QEM_VPIC_URL and QEM_NHTSA_URL at it), for running QEM Zoro against it:
  --users FILE    JSON list of accounts: [{"email", "password", "name", "phone", "is_admin"}]
  --anon-key KEY  the public client key to expect (default: a fixed development key)
  --https FOLDER  serve HTTPS with a certificate made in FOLDER (its authority.crt
                  is the file to trust: the config written by --config names it)
  --config FILE   write the cloud.json to give the program through QEM_CLOUD_JSON
  --app-versions FILE  JSON list of app_versions rows: [{"platform", "latest",
                  "minimum", "url", "message"}] (default: 1.0.0 for "pc")
  --tuned FILE    JSON object of the cars the shop flagged as tuned: VIN →
                  {"label", "tune", "mode", "tuned_at", "owner_name", "note",
                  "calibration" (the reference: [{"module", "obd": [{"calId", "cvn"}]}])}
Tables, procedures and storage rules are the shop's SQL (supabase/), on a
throw-away PostgreSQL cluster made at start and removed at the end (or in the
cluster whose folder the file QEM_BACKEND_CLUSTER names).
Recovery codes and remote procedure calls are printed on standard output.
)";

bool readUsers(const std::string& path, qem_backend::LocalBackend& backend) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const auto users = qem_backend::json::parse(text.str(), nullptr, false);
    if (!file || !users.is_array()) {
        std::cerr << "qem_backend_dev: " << path << " is not a JSON list of users\n";
        return false;
    }
    for (const auto& entry : users) {
        if (!entry.is_object() || !entry.contains("email") || !entry.contains("password")) {
            std::cerr << "qem_backend_dev: every user needs \"email\" and \"password\"\n";
            return false;
        }
        qem_backend::User user;
        user.email = entry.value("email", "");
        user.password = entry.value("password", "");
        user.name = entry.value("name", "");
        user.phone = entry.value("phone", "");
        user.isAdmin = entry.value("is_admin", false);
        backend.addUser(user);
    }
    return true;
}

} // namespace

static int run(int argc, char** argv) {
    int port = 0;
    std::string usersFile, anonKey, httpsFolder, configFile, versionsFile, tunedFile;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (option == "--port" && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (option == "--users" && hasValue) {
            usersFile = argv[++i];
        } else if (option == "--anon-key" && hasValue) {
            anonKey = argv[++i];
        } else if (option == "--https" && hasValue) {
            httpsFolder = argv[++i];
        } else if (option == "--config" && hasValue) {
            configFile = argv[++i];
        } else if (option == "--app-versions" && hasValue) {
            versionsFile = argv[++i];
        } else if (option == "--tuned" && hasValue) {
            tunedFile = argv[++i];
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (port <= 0 || port > 65535) {
        std::cerr << kUsage;
        return 2;
    }

    qem_backend::LocalBackend::Options options;
    options.port = port;
    if (!anonKey.empty())
        options.anonKey = anonKey;
    std::string caFile;
    if (!httpsFolder.empty()) {
        const auto certificates = qem_backend::makeTestCertificates(httpsFolder);
        options.tls = certificates.server;
        caFile = certificates.caFile;
    }
    qem_backend::LocalBackend backend(options);
    if (!usersFile.empty() && !readUsers(usersFile, backend))
        return 2;
    qem_backend::json versions = qem_backend::json::array({{{"platform", "pc"},
                                                            {"latest", "1.0.0"},
                                                            {"minimum", "1.0.0"},
                                                            {"url", nullptr},
                                                            {"message", nullptr}}});
    if (!versionsFile.empty()) {
        std::ifstream file(versionsFile);
        std::stringstream text;
        text << file.rdbuf();
        versions = qem_backend::json::parse(text.str(), nullptr, false);
        if (!file || !versions.is_array()) {
            std::cerr << "qem_backend_dev: " << versionsFile << " is not a JSON list of rows\n";
            return 2;
        }
    }
    backend.setAppVersions(std::move(versions));
    if (!tunedFile.empty()) {
        std::ifstream file(tunedFile);
        std::stringstream text;
        text << file.rdbuf();
        const auto tuned = qem_backend::json::parse(text.str(), nullptr, false);
        if (!file || !tuned.is_object()) {
            std::cerr << "qem_backend_dev: " << tunedFile << " is not a JSON object of VINs\n";
            return 2;
        }
        for (const auto& [vin, record] : tuned.items())
            backend.setTunedVehicle(vin, record);
    }
    backend.withState([](qem_backend::State& state) {
        qem_backend::loadVehicleSamples(state.vehicles);
        state.onRecoveryCode = [](const std::string& email, const std::string& code) {
            std::cout << "recovery code for " << email << ": " << code << std::endl;
        };
        state.onRpcCall = [](const qem_backend::RpcCall& call) {
            std::cout << "rpc " << call.fn << " " << call.body.dump() << std::endl;
        };
        return 0;
    });
    // Interrupts are waited for here, not handled on a server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (!backend.start()) {
        std::cerr << "qem_backend_dev: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    qem_backend::json config = {{"url", backend.url()}, {"anonKey", backend.anonKey()}};
    if (!caFile.empty())
        config["caFile"] = caFile;
    if (!configFile.empty()) {
        std::ofstream out(configFile);
        out << config.dump(2) << "\n";
        if (!out) {
            std::cerr << "qem_backend_dev: cannot write " << configFile << "\n";
            return 1;
        }
    }
    std::cout << "QEM backend on " << backend.url() << "\ncloud.json: " << config.dump() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    backend.stop();
    return 0;
}

int main(int argc, char** argv) {
    // No database (PostgreSQL missing, a cluster that would not start) or a
    // record the shop's tables refuse: said, not a crash.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "qem_backend_dev: " << error.what() << "\n";
        return 1;
    }
}
