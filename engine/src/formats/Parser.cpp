/*
 * Stands between callers and the handler of one file format. Opening detects the format, lets a
 * new handler parse the file and keeps it only on success; the queries then pass to that handler,
 * or give a fixed fallback when there is none. Rewriting needs a file opened before, because the
 * output size and the expected format both come from its handler.
 */
#include "engine/formats/Parser.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngineResult.h"
#include "engine/formats/FormatHandlerQM2.h"
#include "engine/formats/FormatHandlerQMT.h"
#include "engine/formats/FormatHandlerVZK.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "engine/formats/RawFormat.h"

namespace vize_moriva {

std::unique_ptr<FormatHandler> createFormatHandler(int32_t type)
{
    switch (type) {
    case kFormatQmt:
        return std::make_unique<FormatHandlerQMT>();
    case kFormatQm2:
        return std::make_unique<FormatHandlerQM2>();
    case kFormatVzk:
        return std::make_unique<FormatHandlerVZK>();
    // A type without a handler gives null, which openGuarded reports as kEngineOutOfMemory.
    default:
        return nullptr;
    }
}

Parser::Parser() : m_factory(createFormatHandler) {}

Parser::Parser(HandlerFactory factory) : m_factory(std::move(factory)) {}

Parser::~Parser() = default;

int32_t Parser::open(const uint8_t* image, int32_t size, int32_t type, int32_t flag)
{
    // The previous file's handler goes first, so a failed open leaves no file open instead of the
    // old one.
    m_handler.reset();
    const int32_t result = guardEngineCall([&] { return openGuarded(image, size, type, flag); });
    // The deferred bytes serve one open only. They are dropped after success and failure alike and
    // have to be set again before the next open.
    m_deferredBytes = {};
    return result;
}

int32_t Parser::openGuarded(const uint8_t* image, int32_t size, int32_t type, int32_t flag)
{
    const int32_t detected = detectRawFormat(image, size, type);
    // The unknown version and the refused model are told apart before the type check, which would
    // otherwise turn both into kEngineBadFormat.
    if (detected == kDetectUnknownVersion)
        return kEngineUnknownVersion;
    if (detected == kDetectRefusedModel)
        return kEngineRefusedModel;
    // Detection does not override the caller: the type passed in must be in range and equal to the
    // detected one.
    if (type < kFormatQmt || type > kFormatVzk || type != detected)
        return kEngineBadFormat;

    std::unique_ptr<FormatHandler> handler = m_factory ? m_factory(type) : nullptr;
    if (!handler)
        return kEngineOutOfMemory;
    // The handler holds the deferred bytes only while it parses; they are taken back before it is
    // kept.
    handler->setDeferredBytes(m_deferredBytes);
    const int32_t result = handler->parse(image, size, flag);
    handler->setDeferredBytes({});
    // Any other result destroys the new handler on return, so m_handler holds nothing but a fully
    // parsed file.
    if (result == kEngineOk)
        m_handler = std::move(handler);
    return result;
}

int32_t Parser::rewrite(const UserAdjuster* settings, const uint8_t* source, int32_t size, uint8_t* output)
{
    return guardEngineCall([&] { return rewriteGuarded(settings, source, size, output); });
}

int32_t Parser::rewriteGuarded(const UserAdjuster* settings, const uint8_t* source, int32_t size, uint8_t* output)
{
    // A file must be open and have a positive output size. The caller provides an output buffer of
    // at least outputSize() bytes, since the size is not passed in here.
    if (!m_handler || !output || m_handler->outputSize() <= 0)
        return kEngineWriteFailed;
    // No type comes from the caller here; the result is compared with the opened handler's format
    // below.
    const int32_t detected = detectRawFormat(source, size, 0);
    if (detected == kDetectUnknownVersion)
        return kEngineUnknownVersion;
    if (detected == kDetectRefusedModel)
        return kEngineRefusedModel;
    // The output was sized for the opened file: another format cannot be
    // written into it.
    if (detected < kFormatQmt || detected > kFormatVzk || detected != m_handler->formatType())
        return kEngineBadFormat;

    const int32_t outputSize = m_handler->outputSize();
    switch (detected) {
    case kFormatQmt:
        // The QMT writer builds the whole output from the file as stored
        // and leaves the source as it is.
        return m_handler->write(settings, const_cast<uint8_t*>(source), size, output);
    case kFormatVzk: {
        // The file is updated in a copy that ends where the handler's
        // output does: with its raw strip, or with what earlier saves put
        // behind it; the versions block is not carried over (the handler
        // may keep room there for its settings).
        const int32_t copied = std::min(size, outputSize);
        // With an output of 900 bytes, a source of 1000 is cut to 900 and nothing is cleared; a
        // source of 800 is copied whole and the last 100 bytes are zeroed.
        std::memcpy(output, source, size_t(copied));
        std::memset(output + copied, 0, size_t(outputSize - copied));
        // The handler works in place: the copy is its source, and the null says that there is no
        // separate output.
        return m_handler->write(settings, output, outputSize, nullptr);
    }
    default: {
        // A QM2 file is copied into the fixed layout, in which the handler
        // rebuilds the private data. The layout's room is checked before
        // the output is touched.
        if (const auto* qm2 = dynamic_cast<const FormatHandlerQM2*>(m_handler.get());
            qm2 && !qm2->fitsFixedLayout())
            return kEngineWriteFailed;
        // Any result other than zero ends the rewrite. The layout makes all its checks before its
        // first write, so a refused file leaves the output as it was.
        if (const int32_t result = layOutQm2(source, size, output, outputSize))
            return result;
        // Only the header area is handed over for the update in place; the strip that layOutQm2
        // put behind it lies outside the given size.
        return m_handler->write(settings, output, kQm2HeaderBytes, nullptr);
    }
    }
}

int32_t Parser::modelCode() const
{
    return m_handler ? m_handler->modelCode() : -1;
}

const char* Parser::modelName() const
{
    return m_handler ? m_handler->modelName() : nullptr;
}

UserAdjuster* Parser::asShotAdjuster() const
{
    return m_handler ? m_handler->asShotAdjuster() : nullptr;
}

UserAdjuster* Parser::defaultAdjuster(UserAdjuster* out) const
{
    // Without a handler the caller's pointer comes back and what it points to is not filled in.
    return m_handler ? m_handler->defaultAdjuster(out) : out;
}

int32_t Parser::width() const
{
    return m_handler ? m_handler->width() : 0;
}

int32_t Parser::height() const
{
    return m_handler ? m_handler->height() : 0;
}

int32_t Parser::formatType() const
{
    return m_handler ? m_handler->formatType() : -1;
}

int32_t Parser::effectMode() const
{
    return m_handler ? m_handler->effectMode() : 0;
}

void Parser::getValidArea(int32_t out[4]) const
{
    // A null array is tolerated here only while no file is open; otherwise it is passed on to the
    // handler as it is.
    if (m_handler)
        m_handler->getValidArea(out);
    else if (out)
        std::fill(out, out + 4, 0);
}

int32_t Parser::outputSize() const
{
    return m_handler ? m_handler->outputSize() : 0;
}

int32_t Parser::colorMode() const
{
    return m_handler ? m_handler->colorMode() : 0;
}

int32_t Parser::colorModeParameter() const
{
    return m_handler ? m_handler->colorModeParameter() : -1;
}

bool Parser::supportsColorMode(int32_t mode) const
{
    return m_handler && m_handler->supportsColorMode(mode);
}

int32_t Parser::toneCurveCount() const
{
    return m_handler ? m_handler->toneCurveCount() : 0;
}

ToneCurveRecord* const* Parser::toneCurves() const
{
    return m_handler ? m_handler->toneCurves() : nullptr;
}

int32_t Parser::setToneCurves(const ToneCurveRecord* source)
{
    return m_handler ? m_handler->setToneCurves(source) : 0;
}

int32_t Parser::toneCurveFlag() const
{
    return m_handler ? m_handler->toneCurveFlag() : 0;
}

void Parser::setToneCurveFlag(int32_t flag)
{
    if (m_handler)
        m_handler->setToneCurveFlag(flag);
}

CameraProcessingRecord* Parser::findColorModeRecord(int32_t mode)
{
    return m_handler ? m_handler->findColorModeRecord(mode) : nullptr;
}

int32_t Parser::decodeRawData(PlaneBuffer* plane)
{
    return m_handler ? m_handler->decodeRawData(plane) : kEngineNotAvailable;
}

PlaneBuffer* Parser::rawPlane() const
{
    return m_handler ? m_handler->rawPlane() : nullptr;
}

} // namespace vize_moriva
