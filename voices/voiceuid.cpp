// The uid check on its own, for the readers of catalogue data that need nothing else of the catalogue.
#include "voices/servervoices.h"

bool isSafeVoiceUid(const std::string& uid) {
    return !uid.empty() && uid != "." && uid != ".." &&
           uid.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}
