#pragma once
// `--voices-dir DIR`: the voice store this process and every worker it starts read, for example one
// shared, read-only folder that all nodes of a cluster mount. The environment variable named by
// kVoicesDirVariable (common/qt_osdirs.h) does the same without the option.

#include <string>

// Names the store; false with `error` when the folder does not exist. The folder is never written.
bool useVoicesDir(const std::string& dir, std::string& error);
