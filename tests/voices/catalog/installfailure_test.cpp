// The kinds of installation trouble, told apart by the error texts the transfer and the installer
// produce, so that the voice screens can say what happened and what to do.

#include "voices/downloadutil.h"
#include "voices/installfailure.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

// Each error text must map to its kind, and only disk failures fill detail, with the system's
// error text that follows the prefix.
TEST(InstallFailureTest, ErrorTextsSortIntoWhatTheUserCanDo) {
    // The system's own messages are used so the expected details match the platform's wording.
    const std::string noSpace = std::strerror(ENOSPC);
    const struct {
        std::string err;
        InstallFailure kind;
        std::string detail;
    } cases[] = {
        {curlError(CURLE_COULDNT_RESOLVE_HOST), InstallFailure::Unreachable, ""},
        {curlError(CURLE_COULDNT_CONNECT), InstallFailure::Unreachable, ""},
        {curlError(CURLE_PARTIAL_FILE), InstallFailure::Interrupted, ""},
        {curlError(CURLE_RECV_ERROR), InstallFailure::Interrupted, ""},
        {curlError(CURLE_OPERATION_TIMEDOUT), InstallFailure::Interrupted, ""},
        {curlError(CURLE_HTTP_RETURNED_ERROR), InstallFailure::Refused, ""},
        {"The voice en_US-x-low is not in the voice collection's index.", InstallFailure::NotOffered, ""},
        {"invalid file size.", InstallFailure::Damaged, ""},
        {"invalid md5sum.", InstallFailure::Damaged, ""},
        {"Invalid pnvoice file(header). Success", InstallFailure::Damaged, ""},
        {"create file failed. " + noSpace, InstallFailure::Disk, noSpace},
        {noSpace, InstallFailure::Disk, noSpace},
        {"write /x/y.onnx error. " + std::string(std::strerror(EACCES)), InstallFailure::Disk,
         std::strerror(EACCES)},
        {"something else", InstallFailure::Other, ""},
    };
    for (const auto& c : cases) {
        // detail starts with other text so each case shows that classification overwrites it,
        // emptying it for kinds without a detail.
        std::string detail = "stale";
        EXPECT_EQ(classifyInstallFailure(c.err, detail), c.kind) << c.err;
        EXPECT_EQ(detail, c.detail) << c.err;
    }
}
