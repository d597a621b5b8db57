#pragma once

#include "core/settings.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// What the controller keeps itself (the settings, the language, the display
// choices) and the actions whose order spans subsystems, as screens see them.
// AppController implements it; a screen takes it only for these, and takes
// every subsystem's object directly.
class AppState {
public:
    virtual ~AppState() = default;

    virtual bool isInitialised() const = 0;

    virtual const Settings& settings() const = 0;
    // Applies a change to the settings and saves the keys it changed.
    virtual void changeSettings(const std::function<void(Settings&)>& change) = 0;
    // The user chose "fr" or "en".
    virtual void setLanguage(const QString& code) = 0;
    // The VIN is masked on screen by default, for videos and screenshots.
    virtual bool vinMasked() const = 0;
    virtual void toggleVinMask() = 0;
    // Using the program without an account.
    virtual bool visitorMode() const = 0;
    virtual void setVisitorMode(bool on) = 0;
    // A visitor goes back to the sign-in screen: the vehicle link closed
    // first, then visitor mode ends at once. Never fails.
    virtual QCoro::Task<> leaveVisitorMode() = 0;

    // Finds the adapter among the serial ports (the last one used first), then
    // connects through it. Fails with an ObdError whose message the status also shows.
    virtual QCoro::Task<> connectAutomatically() = 0;
    // Connects to the car through the adapter on `port`.
    virtual QCoro::Task<> connectToPort(QString port, std::optional<int> baud = std::nullopt) = 0;
    // The event sent while still signed in, the vehicle link closed, the account
    // forgotten here and at the backend, then the sign-in screen. Never fails.
    virtual QCoro::Task<> signOut() = 0;
};
