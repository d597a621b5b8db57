#pragma once

// A top-level window in the program's background colour, standing in for the
// main window: dialogs and overlays open over it as they do in the program.

#include <QSize>
#include <QString>
#include <QWidget>

namespace qem_test {

// Shown at `size`; the caller waits for it to be exposed and owns it.
inline QWidget* showHostWindow(QSize size = QSize(1280, 860)) {
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("host"));
    window->setStyleSheet(QStringLiteral("#host{background:#06070A;}"));
    window->resize(size);
    window->show();
    return window;
}

} // namespace qem_test
