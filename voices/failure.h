#pragma once
// How voice operations end early: the error text for the caller and a warning in the log, or a
// cancel, which is neither.

#include "common/logging.h"
#include "common/threadutil.h"

#include <string>

// Sets err and logs "<what> failed: <text>"; always false, for `return fail(...)`.
inline bool fail(std::string& err, const std::string& what, const std::string& text) {
    err = text;
    qCWarning(lcVoices) << what.c_str() << "failed:" << text.c_str();
    return false;
}

inline bool canceled(const ServerCanceler* canceler) {
    return canceler && canceler->isCanceled();
}
