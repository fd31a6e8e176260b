#pragma once
// vize_moriva::Parser: the single entry point through which the engine
// reads and writes a RAW file.
//
// Given the whole file image in memory, open() recognises the container
// format (detectRawFormat), creates that format's handler, lets it parse
// the image and keeps it; every question about the file is then forwarded
// to the handler (FormatHandler has the details). rewrite() writes a copy
// of the file carrying new development settings.
//
// Results are engine codes (engine/core/EngineResult.h): open answers 0, 3
// (out of memory or any exception), 4 (the image is no RAW image of the
// requested format), 8 (a format version the engine does not know), 9 (the
// refused camera model) or the handler's parse result. Nothing is thrown
// out of open or rewrite.
//
// A failed open leaves the parser without a handler. The forwarding
// operations are meant for an opened parser; on an empty one they answer
// the values of a handler that has parsed nothing (null, −1, 0, false, 2)
// rather than fail.
//
// A parser and its handler are used by one thread at a time: the RAW file
// bridge opens and closes them while no render of the file runs and holds
// its lock while renders use them.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/formats/FormatHandler.h"

namespace vize_moriva {

// The handler of format type 1, 2 or 3 (null for another type). A format
// whose handler is not there yet is served by the base, whose parse
// answers 2.
std::unique_ptr<FormatHandler> createFormatHandler(int32_t type);

class Parser {
public:
    using HandlerFactory = std::function<std::unique_ptr<FormatHandler>(int32_t type)>;

    // An empty parser that makes its handlers with createFormatHandler.
    Parser();
    // An empty parser that makes its handlers with `factory` (for tests).
    explicit Parser(HandlerFactory factory);
    virtual ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Detects the format of `size` bytes of `image`, which must be `type`
    // (1 .qmt, 2 .qm2, 3 .vzk), and parses it; `flag` is the caller's open
    // option, kept by the handler. The image may be freed once open has
    // returned.
    virtual int32_t open(const uint8_t* image, int32_t size, int32_t type, int32_t flag);
    // For the next open only: bytes of the file that `image` leaves out
    // (zeros there), which the handler reads from their source where it
    // decodes the samples, when they hold its whole strip. The source must
    // live until open returns.
    void setDeferredBytes(const RawDeferredBytes& bytes) { m_deferredBytes = bytes; }

    // Writes the file `source` of `size` bytes (the file that was opened)
    // with `settings` into `output`, which holds outputSize() bytes. A .QMT
    // or .QM2 source becomes a file of format 3; a .VZK file keeps its
    // format. The source is not changed. 0, 3, 4 (not the opened format),
    // 7 (the output cannot be laid out), 8, 9, or the handler's result.
    virtual int32_t rewrite(const UserAdjuster* settings, const uint8_t* source, int32_t size, uint8_t* output);

    virtual int32_t modelCode() const;
    virtual const char* modelName() const;
    virtual UserAdjuster* asShotAdjuster() const;
    virtual UserAdjuster* defaultAdjuster(UserAdjuster* out) const;
    virtual int32_t width() const;
    virtual int32_t height() const;
    virtual int32_t formatType() const;
    virtual int32_t effectMode() const;
    virtual void getValidArea(int32_t out[4]) const;
    virtual int32_t outputSize() const;
    virtual int32_t colorMode() const;
    virtual int32_t colorModeParameter() const;
    virtual bool supportsColorMode(int32_t mode) const;
    virtual int32_t toneCurveCount() const;
    virtual ToneCurveRecord* const* toneCurves() const;
    virtual int32_t setToneCurves(const ToneCurveRecord* source);
    virtual int32_t toneCurveFlag() const;
    virtual void setToneCurveFlag(int32_t flag);
    virtual CameraProcessingRecord* findColorModeRecord(int32_t mode);
    virtual int32_t decodeRawData(PlaneBuffer* plane);
    virtual PlaneBuffer* rawPlane() const;

    // The handler of the opened file, or null.
    FormatHandler* handler() const { return m_handler.get(); }

private:
    int32_t openGuarded(const uint8_t* image, int32_t size, int32_t type, int32_t flag);
    int32_t rewriteGuarded(const UserAdjuster* settings, const uint8_t* source, int32_t size, uint8_t* output);

    HandlerFactory m_factory;
    std::unique_ptr<FormatHandler> m_handler;
    RawDeferredBytes m_deferredBytes;
};

} // namespace vize_moriva
