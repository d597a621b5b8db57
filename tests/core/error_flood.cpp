// Captures the same error the number of times given, then ends normally: the
// journal test checks that the count reached erreurs.txt on the way out.

#include "core/error_capture.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = app.arguments().value(1).toInt();
    for (int i = 0; i < count; ++i)
        captureError(QStringLiteral("panne répétée"), QStringLiteral("#0 boucle"));
    return 0;
}
