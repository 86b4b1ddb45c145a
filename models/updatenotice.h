#pragma once
// What the update server's answer means: the address of a newer version's download page, or nothing.

#include <QUrl>

#include <string>

// Longer answers are not an address; the check stops reading there.
constexpr int kMaxUpdateAnswerBytes = 64 * 1024;

// The page to open when body announces that this version is obsolete; empty otherwise. Only one
// absolute http or https address with a host, holding "/download/" and nothing else (white space
// around it is dropped), is taken; any other answer, however it mentions "/download/", is not.
QUrl obsoleteVersionPage(const std::string& body);

// The update server's base address (ending in "/"), or empty: no update service exists for this
// product yet, so there is one only where PARLONA_UPDATE_URL names it.
std::string configuredUpdateServer();

// The address of the check, below the update server's base address.
std::string updateCheckAddress(const std::string& baseUrl);

// The page that tells a person about newer versions (the About box's version link).
std::string updatePageAddress(const std::string& baseUrl);
