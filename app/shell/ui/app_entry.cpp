#include "app_entry.h"

#include "core/error_capture.h"
#include "root_view.h"
#include "ui/theme.h"

#include <QApplication>

RootView* startApplication(QApplication& app, const QStringList& arguments) {
    installErrorHooks();
    theme::apply(app);
    return new RootView(arguments);
}
