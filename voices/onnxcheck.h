#pragma once
// A quick look at a model file, without loading it: is it an ONNX model shaped like a Piper voice?

#include <string>

// True when path holds an ONNX model (a protobuf ModelProto with an IR version and a graph) whose
// graph takes an input named "input"; otherwise false with the reason in why.
bool checkPiperModelFile(const std::string& path, std::string& why);
