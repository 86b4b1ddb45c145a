#pragma once
// The speed a segment is spoken at. A stored speed of 0 means "not set": the segment then takes its
// voice's speed in the project, else the project's default voice's, else normal speed. Every
// conversion asks here, so the interface and the headless commands agree.

#include "project/projecttypes.h"

#include <map>

// voices: the project's voices by id, the default voice under 0.
float segSpeed(const ProjectSeg& seg, const std::map<int, ProjectVoice>& voices);
