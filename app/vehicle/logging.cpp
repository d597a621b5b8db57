#include "logging.h"

Q_LOGGING_CATEGORY(lcVehicle, "qem.vehicle")
