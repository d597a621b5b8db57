#pragma once

// The widget tests' way to reach a child by its object name: a missing one
// stops the test at once with its class and name.

#include <QObject>
#include <QString>
#include <QWidget>

namespace qem_test {

template <typename T = QWidget> T* find(const QObject& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

} // namespace qem_test
