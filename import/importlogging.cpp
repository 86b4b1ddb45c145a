/*
 * Defines the readers' logging category; debug messages are off by default.
 */
#include "import/importlogging.h"

Q_LOGGING_CATEGORY(lcImport, "parlona.import", QtInfoMsg)
