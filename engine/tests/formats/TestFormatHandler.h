/*
 * Replaces decoding with set answers: parse puts a type, the caller's flag and a size of 512 by
 * 384 into the inherited fields, and write records its arguments. The public using-declarations
 * let a test prepare or check handler state without going through parse. The constructor's two
 * values serve every parse, while writeResult can change between writes.
 */
#pragma once
// A format handler for tests: its fields open to the test, a parse that
// answers what the test says and a write that remembers what it was given.

#include <cstdint>
#include <vector>

#include "engine/formats/FormatHandler.h"

namespace vize_moriva::testing {

class TestFormatHandler : public FormatHandler {
public:
    using FormatHandler::carriesColorMode;
    using FormatHandler::makeToneCurve;
    using FormatHandler::readAsShotSettings;
    using FormatHandler::m_colorMode;
    using FormatHandler::m_colorModeParameter;
    using FormatHandler::m_colorModeRecordCount;
    using FormatHandler::m_colorModeRecords;
    using FormatHandler::m_effectMode;
    using FormatHandler::m_formatType;
    using FormatHandler::m_height;
    using FormatHandler::m_latestModeRecord;
    using FormatHandler::m_modelCode;
    using FormatHandler::m_outputSize;
    using FormatHandler::m_parameterSets;
    using FormatHandler::m_parseFlag;
    using FormatHandler::m_toneCurveCount;
    using FormatHandler::m_toneCurveFlag;
    using FormatHandler::m_validArea;
    using FormatHandler::m_width;

    // A handler of format `type` whose parse answers `parseResult`.
    explicit TestFormatHandler(int32_t type = 3, int32_t parseResult = 0) : m_type(type), m_parseResult(parseResult)
    {
    }

    int32_t parse(const uint8_t* image, int32_t size, int32_t flag) override
    {
        m_formatType = m_type;
        m_parseFlag = flag;
        m_width = 512;
        m_height = 384;
        parsedSize = size;
        parsedImage = image;
        return m_parseResult;
    }

    int32_t write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t* output) override
    {
        writtenSettings = settings;
        writtenImage = image;
        writtenSize = size;
        writtenOutput = output;
        // Copies the bytes now, since the caller may change its buffer after the call. A null
        // image or a size of 0 or less leaves the copy of an earlier write in place.
        if (image && size > 0)
            imageAtWrite.assign(image, image + size);
        return writeResult;
    }

    // The recorded pointers are borrowed, so a test may follow them just while the caller's
    // objects live.
    const uint8_t* parsedImage = nullptr;
    int32_t parsedSize = 0;
    const UserAdjuster* writtenSettings = nullptr;
    uint8_t* writtenImage = nullptr;
    // Starts at -1, so that a write given size 0 can be told from no write.
    int32_t writtenSize = -1;
    uint8_t* writtenOutput = nullptr;
    std::vector<uint8_t> imageAtWrite;
    int32_t writeResult = 0;

private:
    int32_t m_type;
    int32_t m_parseResult;
};

} // namespace vize_moriva::testing
