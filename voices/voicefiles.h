#pragma once
// "Add voice from files…": a Piper voice the user already has, added to the voice store.

#include <string>

// Copies the model X.onnx and its configuration X.onnx.json into the store as voice X with every
// speaker it has; uid is then X. Files that are not a Piper model and configuration, a configuration
// not named after its model, and a voice already installed are refused with err, leaving nothing
// behind. Copies the files: call it off the interface thread.
bool importVoiceFiles(const std::string& onnx, const std::string& json, std::string& uid, std::string& err);
