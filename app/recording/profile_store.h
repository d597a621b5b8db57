#pragma once

#include "core/json.h"
#include "recording/log_profile.h"
#include "recording/profile_recording.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class SettingsStore;
class Telemetry;

// Where a listed profile comes from.
enum class ProfileSource { builtIn, shop, user };

inline constexpr auto kUserProfileFolder = "Profils";
inline constexpr auto kShopProfileFolder = "Profils\\QEM";

// The profiles of a sub-folder of the data folder (not its sub-folders): every
// readable ".qemprofile" or ".json" file, sorted by name. Unreadable files are
// skipped; a folder that cannot be reached gives nothing.
QList<LogProfile> loadProfileFolder(const QString& subFolder = QLatin1String(kUserProfileFolder));

// "Profil « {name} » importé." in the current language.
QString importedNotice(const LogProfile& profile);

// The log profiles the user can record with: the built-in ones, those the shop
// prepared (Profils\QEM, replaced by each update from the backend) and those
// the user imported (Profils), with the selection kept in the settings'
// "profileId". Nothing about the profiles changes while a recording runs,
// except the list itself after an import.
class BackendClient;

class ProfileStore : public QObject {
    Q_OBJECT
public:
    // The VIN of the connected vehicle, if known.
    using VinSource = std::function<std::optional<QString>()>;

    // `settings` is the program's settings record, saved here when the
    // selection changes; it and `telemetry` must outlive the store.
    ProfileStore(SettingsStore& settings, Telemetry& telemetry, VinSource vehicleVin,
                 QObject* parent = nullptr);

    // Built-in, then shop, then user profiles; never empty.
    const QList<LogProfile>& profiles() const { return m_profiles; }
    // The profile of the stored "profileId", else the first of the list
    // (the setting stays as it is).
    const LogProfile& selectedProfile() const;
    const LogProfile* profileById(const QString& id) const;
    ProfileSource sourceOf(const LogProfile& profile) const;

    // What the poll loop and the demo read while a recording runs.
    ProfileRecording& recording() { return m_recording; }
    const ProfileRecording& recording() const { return m_recording; }

    // Rebuilds the list (built-in texts in the current language). A user
    // profile with the id of a built-in or shop profile is not listed.
    void loadProfiles();
    // Makes the profile with this id the selected one and saves the setting;
    // false, changing nothing, while recording or for an id not in the list.
    bool selectProfile(const QString& id);
    // Copies a profile file into Profils under its id, reloads the list and
    // selects it. Refused when a formula does not parse on eight zero bytes,
    // or when the id is that of a built-in or shop profile. Throws
    // ProfileError with the whole message ("Profil illisible : …").
    LogProfile importProfile(const QString& path);

    // Where the shop's profiles come from; nothing is asked without it.
    void setBackend(BackendClient* backend);
    // Asks the backend ("my_log_profiles") for the profiles the shop prepared
    // for the connected vehicle, then applies its answer. Only while someone is
    // signed in; a failure leaves the shop profiles already kept in Profils\QEM.
    QCoro::Task<> fetchVehicleProfiles();
    // The backend's rows for the vehicle `askedVin` ({"id", "profile",
    // "for_vehicle"}): stores their profiles, reloads the list and selects the
    // profile prepared for this vehicle, telling the user through notice().
    // Dropped when the reply is not a list, when a row's profile is not an
    // object, while recording, or when the connected vehicle changed since the
    // question was asked. True when the shop profiles were replaced.
    bool applyVehicleProfiles(const ordered_json& reply, const std::optional<QString>& askedVin);
    // Replaces the profiles of Profils\QEM with these objects, each under its
    // id. Every object is checked first (a bad one is skipped); the folder is
    // then replaced as a whole or, when writing fails, left as it was. Refused
    // while recording. The list is not reloaded.
    bool storeShopProfiles(const ordered_json& profiles);

signals:
    void changed();
    // A message for the user, shown once by the main window.
    void notice(const QString& text);

private:
    bool replaceShopFolder(const std::vector<const ordered_json*>& objects);

    SettingsStore& m_settings;
    Telemetry& m_telemetry;
    VinSource m_vehicleVin;
    QPointer<BackendClient> m_backend;
    QList<LogProfile> m_profiles;
    QSet<QString> m_shopIds;
    ProfileRecording m_recording;
};
