#pragma once

#include "ui/overlay.h"

#include <QString>

class QLabel;

// What the program is and where it keeps its files: name, version, the data
// folder and the adapter journals that support asks for, each with a way to
// open it. Its texts are chosen when it opens.
class AboutDialog : public Overlay {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* host);

private:
    QWidget* pathRow(const QString& objectName, const QString& caption, const QString& path);
    void openPath(const QString& path);

    QLabel* m_failure;
};
