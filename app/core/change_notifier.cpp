#include "change_notifier.h"

void ChangeNotifier::notifyNow() {
    m_dirty = false;
    emit changed();
}

void ChangeNotifier::flush() {
    if (!m_dirty)
        return;
    m_dirty = false;
    emit changed();
}
