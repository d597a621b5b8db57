#include "profile_store.h"

#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "core/data_folder.h"
#include "core/regular_file.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "recording/formula.h"
#include "recording/logging.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace {

// Inside the shop folder, so the final moves stay on one file system; the
// folder listing does not look into it.
constexpr auto kStagingFolder = ".maj";

bool isProfileFileName(const QString& name) {
    return name.endsWith(QLatin1String(kProfileExtension)) || name.endsWith(QLatin1String(".json"));
}

bool writeFile(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush() &&
        file.commit())
        return true;
    qCWarning(lcRecording) << "profile not written:" << path << file.errorString();
    return false;
}

// The row's id as the shop's profile id ends with it: a text, or an integer.
std::optional<QString> rowId(const ordered_json& row) {
    const auto it = row.find("id");
    if (it == row.end())
        return std::nullopt;
    if (it->is_string())
        return qstr(*it);
    if (it->is_number_integer())
        return QString::fromStdString(it->dump());
    return std::nullopt;
}

} // namespace

QList<LogProfile> loadProfileFolder(const QString& subFolder) {
    QList<LogProfile> profiles;
    QString folder;
    try {
        folder = dataFolder(subFolder);
    } catch (const AppError& e) {
        qCWarning(lcRecording) << "profile folder not read:" << e.message();
        return profiles;
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!isProfileFileName(name))
            continue;
        const RegularFileRead file = readRegularFile(dir.filePath(name), kMaxProfileFileSize);
        if (!file.ok()) {
            qCDebug(lcRecording) << "profile skipped:" << name << file.why();
            continue;
        }
        try {
            profiles << decodeProfile(file.bytes);
        } catch (const ProfileError& e) {
            qCDebug(lcRecording) << "profile skipped:" << name << e.message();
        }
    }
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const LogProfile& a, const LogProfile& b) { return a.name < b.name; });
    return profiles;
}

QString importedNotice(const LogProfile& profile) {
    return tr(QStringLiteral("Profil « %1 » importé."), QStringLiteral("Profile “%1” imported."))
        .arg(profile.name);
}

ProfileStore::ProfileStore(SettingsStore& settings, Telemetry& telemetry, VinSource vehicleVin,
                           QObject* parent)
    : QObject(parent), m_settings(settings), m_telemetry(telemetry), m_vehicleVin(std::move(vehicleVin)),
      m_profiles(builtInProfiles()) {}

const LogProfile& ProfileStore::selectedProfile() const {
    const LogProfile* selected = profileById(m_settings.settings().profileId);
    return selected ? *selected : m_profiles.first();
}

const LogProfile* ProfileStore::profileById(const QString& id) const {
    const auto it = std::find_if(m_profiles.begin(), m_profiles.end(),
                                 [&id](const LogProfile& profile) { return profile.id == id; });
    return it == m_profiles.end() ? nullptr : &*it;
}

ProfileSource ProfileStore::sourceOf(const LogProfile& profile) const {
    if (profile.builtIn)
        return ProfileSource::builtIn;
    return m_shopIds.contains(profile.id) ? ProfileSource::shop : ProfileSource::user;
}

void ProfileStore::loadProfiles() {
    const QList<LogProfile> shop = loadProfileFolder(QLatin1String(kShopProfileFolder));
    const QList<LogProfile> user = loadProfileFolder(QLatin1String(kUserProfileFolder));
    QList<LogProfile> list = builtInProfiles();
    QSet<QString> taken;
    for (const LogProfile& profile : list)
        taken.insert(profile.id);
    m_shopIds.clear();
    for (const LogProfile& profile : shop) {
        m_shopIds.insert(profile.id);
        taken.insert(profile.id);
        list << profile;
    }
    for (const LogProfile& profile : user)
        if (!taken.contains(profile.id))
            list << profile;
    m_profiles = list;
    emit changed();
}

bool ProfileStore::selectProfile(const QString& id) {
    if (m_recording.isRecording() || !profileById(id))
        return false;
    if (id != m_settings.settings().profileId)
        m_telemetry.logEvent(QStringLiteral("profil"), ordered_json{{"id", utf8(id)}});
    m_settings.change([&id](Settings& s) { s.profileId = id; });
    emit changed();
    return true;
}

LogProfile ProfileStore::importProfile(const QString& path) {
    LogProfile profile;
    try {
        const RegularFileRead file = readRegularFile(path, kMaxProfileFileSize);
        if (!file.ok() && file.outcome != RegularFileRead::Outcome::tooLarge)
            throw ProfileError(
                ::tr(QStringLiteral("impossible d'ouvrir %1 (%2)"), QStringLiteral("cannot open %1 (%2)"))
                    .arg(QDir::toNativeSeparators(path), file.why()));
        // Too large: the decoder says so in its own words.
        const QByteArray content = file.ok() ? file.bytes : QByteArray(kMaxProfileFileSize + 1, '\0');
        profile = decodeProfile(content);
        checkFormulas(profile);
        const QList<LogProfile> builtIn = builtInProfiles();
        if (std::any_of(builtIn.begin(), builtIn.end(),
                        [&profile](const LogProfile& p) { return p.id == profile.id; }))
            throw ProfileError(::tr(QStringLiteral("« %1 » est l'identifiant d'un profil intégré"),
                                    QStringLiteral("“%1” is the id of a built-in profile"))
                                   .arg(profile.id));
        const QList<LogProfile> shop = loadProfileFolder(QLatin1String(kShopProfileFolder));
        if (std::any_of(shop.begin(), shop.end(),
                        [&profile](const LogProfile& p) { return p.id == profile.id; }))
            throw ProfileError(::tr(QStringLiteral("« %1 » est l'identifiant d'un profil préparé par QEM"),
                                    QStringLiteral("“%1” is the id of a profile prepared by QEM"))
                                   .arg(profile.id));
        // The id is a plain name: the file lands in Profils and nowhere else.
        const QString target = dataFolder(QLatin1String(kUserProfileFolder)) + QDir::separator() +
                               profile.id + QLatin1String(kProfileExtension);
        if (!writeFile(target, content))
            throw ProfileError(
                ::tr(QStringLiteral("impossible d'écrire %1"), QStringLiteral("cannot write %1"))
                    .arg(QDir::toNativeSeparators(target)));
    } catch (const AppError& e) {
        throw ProfileError(
            ::tr(QStringLiteral("Profil illisible : %1"), QStringLiteral("Unreadable profile: %1"))
                .arg(e.message()));
    }
    loadProfiles();
    selectProfile(profile.id);
    const LogProfile* listed = profileById(profile.id);
    return listed ? *listed : profile;
}

void ProfileStore::setBackend(BackendClient* backend) {
    m_backend = backend;
}

QCoro::Task<> ProfileStore::fetchVehicleProfiles() {
    const QPointer<BackendClient> backend = m_backend;
    if (!backend || !backend->isUsable())
        co_return;
    QPointer<ProfileStore> self(this);
    const std::optional<QString> vin = m_vehicleVin ? m_vehicleVin() : std::optional<QString>();
    const ordered_json data{{"vin", vin ? ordered_json(utf8(*vin)) : ordered_json(nullptr)}};
    const std::optional<ordered_json> reply =
        co_await backend->callRpc(QStringLiteral("my_log_profiles"), data, false);
    if (!self || !reply)
        co_return;
    applyVehicleProfiles(*reply, vin);
}

bool ProfileStore::applyVehicleProfiles(const ordered_json& reply, const std::optional<QString>& askedVin) {
    if (!reply.is_array())
        return false;
    std::vector<const ordered_json*> objects;
    std::optional<QString> preparedId;
    bool preparedSeen = false;
    for (const ordered_json& row : reply) {
        const auto profile = row.is_object() ? row.find("profile") : row.end();
        if (!row.is_object() || profile == row.end() || !profile->is_object()) {
            qCWarning(lcRecording) << "shop profiles dropped: a row has no profile object";
            return false;
        }
        objects.push_back(&*profile);
        const auto forVehicle = row.find("for_vehicle");
        if (!preparedSeen && forVehicle != row.end() && forVehicle->is_boolean() && forVehicle->get<bool>()) {
            preparedSeen = true;
            preparedId = rowId(row);
        }
    }
    // The answer is for a vehicle that is no longer the connected one.
    const std::optional<QString> vin = m_vehicleVin ? m_vehicleVin() : std::optional<QString>();
    if (vin != askedVin) {
        qCInfo(lcRecording) << "shop profiles dropped: the vehicle changed meanwhile";
        return false;
    }
    if (m_recording.isRecording() || !replaceShopFolder(objects))
        return false;
    loadProfiles();
    if (preparedId) {
        const LogProfile* prepared = profileById(QStringLiteral("qem-") + *preparedId);
        if (prepared && selectProfile(prepared->id))
            emit notice(
                ::tr(QStringLiteral("Profil QEM préparé pour ce véhicule : « %1 ». Il est sélectionné pour "
                                    "vos enregistrements."),
                     QStringLiteral("QEM profile prepared for this vehicle: “%1”. It is selected for your "
                                    "recordings."))
                    .arg(prepared->name));
    }
    emit changed();
    return true;
}

bool ProfileStore::storeShopProfiles(const ordered_json& profiles) {
    if (!profiles.is_array())
        return false;
    std::vector<const ordered_json*> objects;
    for (const ordered_json& object : profiles)
        objects.push_back(&object);
    return replaceShopFolder(objects);
}

bool ProfileStore::replaceShopFolder(const std::vector<const ordered_json*>& objects) {
    if (m_recording.isRecording())
        return false;
    // Every object is checked before anything on disk changes.
    QList<QPair<QString, QByteArray>> files;
    for (const ordered_json* object : objects) {
        try {
            const LogProfile profile = decodeProfile(*object);
            checkFormulas(profile);
            files.append({profile.id + QLatin1String(kProfileExtension), jsonBytes(*object)});
        } catch (const AppError& e) {
            qCWarning(lcRecording) << "shop profile skipped:" << e.message();
        }
    }

    QString folder;
    try {
        folder = dataFolder(QLatin1String(kShopProfileFolder));
    } catch (const AppError& e) {
        qCWarning(lcRecording) << "shop profiles not stored:" << e.message();
        return false;
    }
    const QDir shop(folder);
    const QString staging = shop.filePath(QLatin1String(kStagingFolder));
    // Left over from an update that was cut short.
    if (QFileInfo(staging).isDir())
        QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging) || !QFileInfo(staging).isDir()) {
        qCWarning(lcRecording) << "shop profiles not stored: cannot create" << staging;
        return false;
    }
    const QDir staged(staging);
    for (const auto& [name, content] : files) {
        if (!writeFile(staged.filePath(name), content)) {
            QDir(staging).removeRecursively();
            return false;
        }
    }
    for (const QString& name : shop.entryList(QDir::Files | QDir::Hidden))
        if (name.endsWith(QLatin1String(kProfileExtension)) && !QFile::remove(shop.filePath(name)))
            qCWarning(lcRecording) << "old shop profile not removed:" << name;
    for (const QString& name : staged.entryList(QDir::Files | QDir::Hidden))
        if (!QFile::rename(staged.filePath(name), shop.filePath(name)))
            qCWarning(lcRecording) << "shop profile not moved into place:" << name;
    QDir(staging).removeRecursively();
    return true;
}
