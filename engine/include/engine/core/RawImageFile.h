#pragma once
// RawImageFile: one RAW file (.QMT, .QM2, .VZK) opened for the engine.
//
// The object is created empty and closed; opening reads the file into the
// engine's own structures (parser, raw tile document, current development
// settings, supported colour modes, version stack), and closing releases
// everything read. The framework's RAW document owns one, made on first use
// and kept until the document dies.
//
// So far only the empty object exists: construction, close and the
// destructor. Opening, the version stack and the previews come with the
// engine's RAW file bridge.

#include <cstdint>

namespace vize_moriva {

class RawImageFile {
public:
    // An empty, closed file.
    RawImageFile();
    // Closes the file.
    ~RawImageFile();
    RawImageFile(const RawImageFile&) = delete;
    RawImageFile& operator=(const RawImageFile&) = delete;

    // Releases everything read; always 0.
    int32_t close();
};

} // namespace vize_moriva
