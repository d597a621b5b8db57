#pragma once

#include <QObject>

// The one notification the screens redraw on. Changes only mark it dirty; the
// controller's tick turns that into at most one `changed` per tick, so a burst
// of changes costs one redraw. A change the user must see at once (a sign-in,
// a code reading starting) notifies now.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setDirty() { m_dirty = true; }
    // Emits `changed` at once and clears the dirty flag.
    void notifyNow();
    // The tick: emits `changed` when something changed since the last one.
    void flush();

signals:
    void changed();

private:
    bool m_dirty = false;
};
