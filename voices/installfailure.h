#pragma once
// What kind of trouble ended an installation, read from its error text, so that the user can be told
// in plain words what happened and what to do.

#include <string>

enum class InstallFailure {
    Unreachable, // no connection to the voice collection at all
    Interrupted, // the connection broke off during the download; what arrived is kept
    Refused,     // the collection answered with an error
    NotOffered,  // the voice is not in the collection (any more)
    Damaged,     // what arrived is not the voice (size, digest or package) and was removed
    Disk,        // the voice could not be written on this computer
    Other,
};

// `detail` gets the system's own words for a Disk failure ("No space left on device").
InstallFailure classifyInstallFailure(const std::string& err, std::string& detail);
