#pragma once

#include <QWidget>
#include <optional>

// The program's top-level window. It stays hidden until the content has
// produced its first frame, then shows itself maximised.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QRect kInitialGeometry{10, 10, 1600, 900};

    explicit MainWindow(QWidget* content);

    // Renders the content once off screen (layout, fonts, first paint), then
    // shows the window maximised, or at `size` when one is given.
    void showAfterFirstFrame(std::optional<QSize> size = std::nullopt);
    // Another start of the program asked for this window: restore it from the
    // task bar if needed and give it the focus.
    void bringToFront();

protected:
    // The content may keep the window open (it asks before losing drives).
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* m_content;
};
