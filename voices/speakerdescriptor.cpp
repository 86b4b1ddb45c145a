/*
 * Builds the location and the JSON text of one speaker descriptor; importVoiceFiles writes the two
 * together through saveSpkConf.
 */
#include "voices/speakerdescriptor.h"

#include "common/jsonobject.h"
#include "common/stringformat.h"

std::string descriptorPath(const std::filesystem::path& voiceDir, int spk) {
    // Example: voiceDir "s/v" with spk 3 gives "s/v/speakers/spk-3.json".
    return (voiceDir / "speakers" / string_format("spk-%d.json", spk)).string();
}

// Only identity fields are written; seq, size and the catalogue's counters (downloaded, clicked,
// favourites) are left out.
std::string descriptorText(const ServerVoice& voice) {
    return JSONObject::newObject()
        .set("uid", voice.uid)
        .set("spk", voice.spk)
        .set("lang", voice.lang)
        .set("eng", voice.eng)
        .set("native", voice.native)
        .set("name", voice.name)
        .set("user_name", voice.user_name)
        .set("sex", voice.sex)
        .set("quality", voice.quality)
        .toString();
}
