#include "voices/onnxcheck.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Protobuf field numbers of the ONNX messages read here.
constexpr uint64_t kModelIrVersion = 1;
constexpr uint64_t kModelGraph = 7;
constexpr uint64_t kGraphInput = 11;
constexpr uint64_t kValueInfoName = 1;
// An input's description is small; its name is all that is read.
constexpr uint64_t kMaxValueInfoBytes = 1 << 16;

enum WireType { Varint = 0, Fixed64 = 1, Length = 2, Fixed32 = 5 };

// Reads protobuf fields from a stream, never past the end it is given.
class FieldReader {
public:
    FieldReader(std::istream& in, uint64_t end) : in_(in), end_(end) {}

    bool atEnd() const { return pos() >= end_; }

    // The next field's number and wire type; for a length-delimited field also its length, with
    // the stream left at its first byte. False when the bytes are not a well-formed field.
    bool next(uint64_t& field, int& wire, uint64_t& length) {
        uint64_t tag = 0;
        if (!varint(tag)) {
            return false;
        }
        field = tag >> 3;
        wire = static_cast<int>(tag & 7);
        length = 0;
        if (field == 0) {
            return false;
        }
        switch (wire) {
        case Varint:
            return varint(length);
        case Fixed64:
            length = 8;
            return true;
        case Fixed32:
            length = 4;
            return true;
        case Length:
            return varint(length) && length <= end_ - pos();
        default:
            return false; // groups are obsolete, other types do not exist
        }
    }

    // Skips what next() left of a field (a varint is already read).
    bool skip(int wire, uint64_t length) {
        if (wire == Varint) {
            return true;
        }
        if (length > end_ - pos()) {
            return false;
        }
        in_.seekg(static_cast<std::streamoff>(length), std::ios::cur);
        return static_cast<bool>(in_);
    }

    uint64_t pos() const { return static_cast<uint64_t>(in_.tellg()); }

private:
    bool varint(uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64 && !atEnd(); shift += 7) {
            const int byte = in_.get();
            if (byte < 0) {
                return false;
            }
            value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return false;
    }

    std::istream& in_;
    uint64_t end_;
};

// The name member of a ValueInfoProto held in bytes.
std::string valueInfoName(const std::string& bytes) {
    std::istringstream in(bytes);
    FieldReader fields(in, bytes.size());
    uint64_t field = 0;
    uint64_t length = 0;
    int wire = 0;
    while (!fields.atEnd() && fields.next(field, wire, length)) {
        if (field == kValueInfoName && wire == Length) {
            std::string name(length, '\0');
            in.read(name.data(), static_cast<std::streamsize>(length));
            return name;
        }
        if (!fields.skip(wire, length)) {
            break;
        }
    }
    return std::string();
}

// The names of the graph's inputs; false when the graph's bytes are not well formed.
bool graphInputs(std::istream& in, uint64_t end, std::vector<std::string>& names) {
    FieldReader fields(in, end);
    uint64_t field = 0;
    uint64_t length = 0;
    int wire = 0;
    while (!fields.atEnd()) {
        if (!fields.next(field, wire, length)) {
            return false;
        }
        if (field == kGraphInput && wire == Length && length <= kMaxValueInfoBytes) {
            std::string bytes(length, '\0');
            if (!in.read(bytes.data(), static_cast<std::streamsize>(length))) {
                return false;
            }
            names.push_back(valueInfoName(bytes));
        } else if (!fields.skip(wire, length)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool checkPiperModelFile(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "it cannot be read.";
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    FieldReader fields(in, size);
    bool hasVersion = false;
    std::vector<std::string> inputs;
    bool hasGraph = false;
    uint64_t field = 0;
    uint64_t length = 0;
    int wire = 0;
    while (size > 0 && !fields.atEnd()) {
        if (!fields.next(field, wire, length)) {
            why = "it is not an ONNX model.";
            return false;
        }
        hasVersion = hasVersion || (field == kModelIrVersion && wire == Varint);
        if (field == kModelGraph && wire == Length) {
            hasGraph = true;
            if (!graphInputs(in, fields.pos() + length, inputs)) {
                why = "it is not an ONNX model.";
                return false;
            }
        } else if (!fields.skip(wire, length)) {
            why = "it is not an ONNX model.";
            return false;
        }
    }
    if (!hasVersion || !hasGraph) {
        why = "it is not an ONNX model.";
        return false;
    }
    for (const std::string& name : inputs) {
        if (name == "input") {
            return true;
        }
    }
    why = "the model takes no \"input\", so it is not a Piper voice.";
    return false;
}
