#pragma once

#include <QLoggingCategory>

// The document readers' category ("parlona.import").
Q_DECLARE_LOGGING_CATEGORY(lcImport)
