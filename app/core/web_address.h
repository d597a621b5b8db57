#pragma once

#include <QString>

// An address from the network (an update link, a bulletin document) that may be
// handed to the browser: http or https with a host. Anything else (file:,
// javascript:, a bare path) could start a local program or open a local file.
bool isWebAddress(const QString& address);
