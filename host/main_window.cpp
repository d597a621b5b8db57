#include "main_window.h"

#include "platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* content) : m_content(content) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("QEM Zoro - Z85 Ovev"));
    // Logical pixels: Qt scales them for the screen's DPI.
    setGeometry(kInitialGeometry);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void MainWindow::showAfterFirstFrame(std::optional<QSize> size) {
    if (size) {
        resize(*size);
        m_content->grab();
        show();
    } else {
        m_content->grab();
        showMaximized();
    }
    host_platform::applyTitleBarTheme(*this);
}

void MainWindow::bringToFront() {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QCloseEvent asked;
    QCoreApplication::sendEvent(m_content, &asked);
    if (!asked.isAccepted())
        event->ignore();
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (host_platform::isThemeChangeMessage(message))
        host_platform::applyTitleBarTheme(*this);
    return QWidget::nativeEvent(eventType, message, result);
}
