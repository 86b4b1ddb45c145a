#pragma once
// Orders and filters of the voice lists, free of the model so that worker tasks can run them on copies.

#include "models/voiceselectormodel.h"

#include <QString>

#include <vector>

// True when keyword (lower case, trimmed, not empty) is part of the voice's name, its speaker's name,
// its language's names or code.
bool matchesKeyword(const ServerVoice& voice, const QString& keyword);

// Speakers that match keyword (already lower case and trimmed; empty keeps all), in order.
std::vector<ServerVoice> catalogueView(const std::vector<ServerVoice>& all, const QString& keyword,
                                       VoiceSelectorModel::Sort order);

// Name, gender and quality orders; every other order is server order. Ties keep server order.
void sortServerVoices(std::vector<ServerVoice>& voices, VoiceSelectorModel::Sort order);

// Name, gender, quality and language (shown name) orders; every other order is newest installation
// first. Ties put the newer installation first, then (uid, spk), so the order is always the same.
void sortLocalVoices(std::vector<LocalVoice>& voices, VoiceSelectorModel::Sort order);
