/*
 * Orders and filters the catalogue and installed voice lists as free functions on plain vectors.
 * compareColumn gives a three-way comparison for name, sex and quality, and compareLocalColumn
 * adds language order for installed voices. The sort functions turn these into strict comparators
 * with fixed tie-breakers. catalogueView filters by keyword and then sorts the filtered copy.
 */
#include "models/voiceselectormodel_sort.h"

#include "common/q2str.h"

#include <algorithm>
#include <tuple>

namespace {

using Sort = VoiceSelectorModel::Sort;

// Only operator< is used, so any type that has it works; equal values give 0.
template <typename T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// -1, 0 or 1 as the column of order puts a before, level with or after b; 0 for orders without one.
template <typename Voice> int compareColumn(const Voice& a, const Voice& b, Sort order) {
    switch (order) {
    case VoiceSelectorModel::NameAsc:
        return threeWay(a.name, b.name);
    case VoiceSelectorModel::NameDesc:
        return threeWay(b.name, a.name);
    case VoiceSelectorModel::SexAsc:
        return threeWay(a.sex, b.sex);
    case VoiceSelectorModel::SexDesc:
        return threeWay(b.sex, a.sex);
    case VoiceSelectorModel::QualityAsc:
        return threeWay(a.quality, b.quality);
    case VoiceSelectorModel::QualityDesc:
        return threeWay(b.quality, a.quality);
    default:
        return 0;
    }
}

// The installed list also sorts by language, by the name it shows (with the region).
int compareLocalColumn(const LocalVoice& a, const LocalVoice& b, Sort order) {
    if (order == VoiceSelectorModel::LangAsc) {
        return threeWay(a.eng, b.eng);
    }
    if (order == VoiceSelectorModel::LangDesc) {
        return threeWay(b.eng, a.eng);
    }
    return compareColumn(a, b, order);
}

bool containsKeyword(const std::string& text, const QString& keyword) {
    // Only the text is lowered here, so the keyword must already be in lower case. An empty field
    // never matches.
    return !text.empty() && str2q(text).toLower().contains(keyword);
}

} // namespace

bool matchesKeyword(const ServerVoice& voice, const QString& keyword) {
    return containsKeyword(voice.name, keyword) || containsKeyword(voice.user_name, keyword) ||
           containsKeyword(voice.eng, keyword) || containsKeyword(voice.native, keyword) ||
           containsKeyword(voice.lang, keyword);
}

std::vector<ServerVoice> catalogueView(const std::vector<ServerVoice>& all, const QString& keyword,
                                       Sort order) {
    std::vector<ServerVoice> view;
    if (keyword.isEmpty()) {
        view = all;
    } else {
        for (const ServerVoice& v : all) {
            if (matchesKeyword(v, keyword)) {
                view.push_back(v);
            }
        }
    }
    sortServerVoices(view, order);
    return view;
}

void sortServerVoices(std::vector<ServerVoice>& voices, Sort order) {
    std::sort(voices.begin(), voices.end(), [order](const ServerVoice& a, const ServerVoice& b) {
        const int c = compareColumn(a, b, order);
        // Ties fall back to seq, which keeps the catalogue's own order among equal entries.
        return c != 0 ? c < 0 : a.seq < b.seq;
    });
}

void sortLocalVoices(std::vector<LocalVoice>& voices, Sort order) {
    std::sort(voices.begin(), voices.end(), [order](const LocalVoice& a, const LocalVoice& b) {
        const int c = compareLocalColumn(a, b, order);
        if (c != 0) {
            return c < 0;
        }
        // The swapped operands make mtime descending while uid and spk stay ascending: mtimes 5
        // and 9 put the 9 first, and equal mtimes put uid "a" before "b".
        return std::tie(b.mtime, a.uid, a.spk) < std::tie(a.mtime, b.uid, b.spk);
    });
}
