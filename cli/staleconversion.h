#pragma once
// Converts the segments whose audio is missing or older than their text, as the editor does: sentences
// through the worker processes, joined into the segment's file with its sentence lengths, recorded in
// the project database. Runs a local event loop; needs a QCoreApplication.

#include "project/projecttypes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TTSProject;

// Sentences finished and the number to convert.
using ConversionProgress = std::function<void(int done, int total)>;

// Brings segs up to date in place (their converted time, seconds and sentence count). False with error
// naming the segment or voice that failed.
bool convertStaleSegments(TTSProject& project, std::vector<ProjectSeg>& segs,
                          const std::map<int, ProjectVoice>& voices, const ConversionProgress& progress,
                          std::string& error);
