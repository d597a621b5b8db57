#pragma once

#include <QStringList>

class QApplication;
class RootView;

// The application module's entry: installs the error capture, applies the
// theme and creates the root view, which owns the controller. The caller puts
// the view into its window.
RootView* startApplication(QApplication& app, const QStringList& arguments);
