/*
 * Defines the logging category lcKit under the name "orvix.kit".
 */
#include "kitlog.h"

Q_LOGGING_CATEGORY(lcKit, "orvix.kit")
