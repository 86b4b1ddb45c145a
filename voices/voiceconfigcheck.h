#pragma once
// Whether a Piper voice configuration (".onnx.json") can drive the engine at all, checked before a
// voice is added, so that no voice is installed that can never speak.

#include <string>

class JSONObject;

// Why the configuration cannot drive the engine, naming the file as `name`; "" when it can.
std::string voiceConfigProblem(const JSONObject& config, const std::string& name);
