#include "engine/core/RawImageFile.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cctype>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "base/XpMemoryPages.h"
#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawEngineBridge.h"
#include "engine/core/RawTileDocument.h"
#include "engine/formats/Parser.h"
#include "engine/formats/RawFormat.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "RunOnThreads.h"

namespace vize_moriva {

// --- RawImageFile ----------------------------------------------------------------

namespace {

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagDisplaySize = 45100; // maker note: (height, width)
constexpr uint16_t kTagJpegOffset = 513;    // IFD0: the embedded preview
constexpr uint16_t kTagJpegLength = 514;
constexpr uint16_t kTagStripOffsets = 273;  // the RAW data IFD: the samples
constexpr uint16_t kTagStripByteCounts = 279;
constexpr int32_t kHighestColorMode = 17;

// Format type of the path's extension: 1 .QMT, 2 .QM2, 3 .VZK (any letter
// case); 0 for anything else.
int32_t formatTypeOf(const XpString& path)
{
    const std::string text = path.ToUtf8();
    const size_t dot = text.find_last_of('.');
    const size_t slash = text.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return 0;
    std::string extension = text.substr(dot);
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (extension == ".QMT")
        return kFormatQmt;
    if (extension == ".QM2")
        return kFormatQm2;
    if (extension == ".VZK")
        return kFormatVzk;
    return 0;
}

uint32_t longElement(const XpTiffTagIFD& ifd, uint16_t tag, uint32_t index)
{
    const auto* value = ifd.FindTagOf<XpTiffTagTypeLong>(tag);
    return value && index < value->GetCount() ? (*value)[index] : 0;
}

// The embedded preview handed to the caller's handler on a thread of its
// own, beside the rest of the open; finish (or the destructor, on every
// early return) waits for it. A handler that throws only loses its preview.
// Without a thread to run it on, it runs at once on the opening thread.
class PreviewHandout {
public:
    PreviewHandout() = default;
    ~PreviewHandout() { finish(); }
    PreviewHandout(const PreviewHandout&) = delete;
    PreviewHandout& operator=(const PreviewHandout&) = delete;

    void start(const RawImageFile::EmbeddedPreviewHandler& handler, const uint8_t* jpeg, size_t size)
    {
        auto handOut = [&handler, jpeg, size] {
            try {
                handler(jpeg, size);
            } catch (...) {
            }
        };
        try {
            m_thread = std::thread(handOut);
        } catch (const std::system_error&) {
            handOut();
        }
    }
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// Reads bytes [begin, end) of the open file into the same place of
// `buffer`: a large range in parts of at least 8 MB, read on every
// processor at once, so that the copying and the kernel's clearing of the
// buffer's fresh pages share the cores. 0, or the first failing part's
// code; a file that has become shorter reads as XP_E_FILE_EOF.
XpResult readRange(const XpFile& file, uint8_t* buffer, size_t begin, size_t end)
{
    if (end <= begin)
        return 0;
    constexpr size_t kMinimumPart = size_t(8) << 20;
    constexpr size_t kPageStep = size_t(2) << 20;
    const size_t size = end - begin;
    const size_t wanted = size_t(ParallelDeveloper::processorCount());
    const size_t parts = std::clamp<size_t>(size / kMinimumPart, 1, wanted);
    // Part k starts on a 2 MB step of the buffer, so that no two parts
    // share a large page.
    std::vector<size_t> starts(parts + 1, end);
    starts[0] = begin;
    for (size_t k = 1; k < parts; ++k)
        starts[k] = std::clamp((begin + size / parts * k) / kPageStep * kPageStep, begin, end);
    std::vector<XpResult> results(parts, 0);
    auto part = [&](int32_t k) {
        const size_t from = starts[size_t(k)], to = starts[size_t(k) + 1];
        if (to <= from)
            return;
        uint64_t got = 0;
        const XpResult read = file.ReadAt(int64_t(from), buffer + from, uint64_t(to - from), &got);
        results[size_t(k)] = read != 0 ? read : got != uint64_t(to - from) ? XpResult(XP_E_FILE_EOF) : XpResult(0);
    };
    runOnThreads(int32_t(parts), part);
    for (const XpResult result : results)
        if (result != 0)
            return result;
    return 0;
}

// The file's sample strip, read where the samples are decoded, by the
// threads that decode them: the first failure is kept.
class StripFromFile : public RawSampleSource {
public:
    explicit StripFromFile(const XpFile& file) : m_file(file) {}

    bool read(int64_t offset, uint8_t* into, int64_t bytes) const override
    {
        m_used.store(true, std::memory_order_relaxed);
        uint64_t got = 0;
        XpResult result = offset < 0 || bytes < 0 ? XpResult(XP_E_FILE_EOF)
                                                  : m_file.ReadAt(offset, into, uint64_t(bytes), &got);
        if (result == 0 && got != uint64_t(bytes))
            result = XP_E_FILE_EOF;
        if (result == 0)
            return true;
        XpResult none = 0;
        m_error.compare_exchange_strong(none, result);
        return false;
    }
    bool used() const { return m_used.load(); }
    XpResult error() const { return m_error.load(); }

private:
    const XpFile& m_file;
    mutable std::atomic<bool> m_used{false};
    mutable std::atomic<XpResult> m_error{0};
};

// A strip smaller than this is read with the rest of the file.
constexpr uint64_t kSmallestDeferredStrip = uint64_t(1) << 20;

// The usable part of the file's image. A model's fixed sensor area holds
// only for an image laid out as that sensor: an image that does not contain
// the area (a smaller file than the model's sensor) is used whole, rather
// than cut at margins it does not have or padded with pixels it lacks; an
// empty area also leaves the whole image.
XpRect usableArea(const XpRect& area, int32_t width, int32_t height)
{
    const XpRect image(0, 0, width, height);
    XpRect inside;
    if (area.IsEmpty() || !inside.Intersect(area, image) || !(inside == area))
        return image;
    return area;
}

// Every program that can open a RAW file for the engine has the engine's
// bridge installed before main.
const bool g_bridgeInstalled = (installRawEngine(), true);

} // namespace

RawImageFile::RawImageFile() = default;

RawImageFile::~RawImageFile()
{
    // The base part only: a derived file closes its own state in its own
    // destructor.
    RawImageFile::close();
}

int32_t RawImageFile::close()
{
    m_versions.reset();
    m_tileDocument.reset();
    m_parser.reset();
    m_adjuster.reset();
    m_colorModes.clear();
    m_width = 0;
    m_height = 0;
    m_validArea = XpRect();
    m_colorMode = 1;
    m_colorModeParameter = -1;
    m_lastError = 0;
    m_openedIdentity = XpFileIdentity();
    return 0;
}

std::unique_ptr<Parser> RawImageFile::makeParser() const
{
    return std::make_unique<Parser>();
}

bool RawImageFile::abortRequested() const
{
    if (m_cancelToken && m_cancelToken->isCancelled())
        return true;
    if (m_abortMarker.IsEmpty())
        return false;
    XpFile marker;
    if (marker.OpenPath(m_abortMarker, XP_FILE_READ, XP_SHARE_READ | XP_SHARE_WRITE | XP_SHARE_DELETE) != 0)
        return false;
    uint8_t bytes[4] = {};
    uint64_t got = 0;
    const XpResult read = marker.Read(bytes, sizeof bytes, &got);
    marker.Close();
    if (read != 0 || got != sizeof bytes)
        return false;
    const uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24;
    return value == 1;
}

RawImageFile::FileLayout RawImageFile::readTags(XpAbstractFile& stream, uint64_t size, int32_t type)
{
    XpTiffTagManager tags;
    FileLayout layout;
    if (stream.Seek(0, XP_SEEK_BEGIN) != 0 ||
        !tags.Load(stream, type == kFormatQmt ? XP_TIFF_READ_MAKER_NOTE_AS_VALUE : XP_TIFF_READ_MAKER_NOTE_ALWAYS))
        return layout;
    if (const XpTiffTagIFD* versions = tags.PrivateIfd())
        m_versionsIfdOffset = versions->GetOffset();
    if (const XpTiffTagIFD* makerNote = tags.MakerNoteIfd()) {
        const uint32_t height = longElement(*makerNote, kTagDisplaySize, 0);
        const uint32_t width = longElement(*makerNote, kTagDisplaySize, 1);
        // Sizes beyond int32_t are no display size.
        if (height > 0 && width > 0 && height <= uint32_t(INT32_MAX) && width <= uint32_t(INT32_MAX)) {
            m_displayWidth = int32_t(width);
            m_displayHeight = int32_t(height);
        }
    }
    if (const XpTiffTagIFD* ifd0 = tags.IfdAt(0)) {
        uint32_t offset = 0, length = 0;
        if (xpGetShortOrLongTag(ifd0, kTagJpegOffset, offset, false) == XP_OK &&
            xpGetShortOrLongTag(ifd0, kTagJpegLength, length, false) == XP_OK && offset > 0 && length > 0 &&
            offset < size && length <= size - offset)
            layout.preview = ByteRange{offset, length};
        const auto* orientation = ifd0->FindTagOf<XpTiffTagTypeShort>(kTagOrientation);
        // A mirror image is flipped as it is parsed; the turn does the rest.
        if (orientation && orientation->GetCount() > 0) {
            m_rotation = xpRotationAfterFlip((*orientation)[0]);
            m_mirrored = xpIsMirroredOrientation((*orientation)[0]);
        }
    }
    if (const XpTiffTagIFD* sub = tags.SubIfd()) {
        uint32_t offset = 0, length = 0;
        if (xpGetShortOrLongTag(sub, kTagStripOffsets, offset, false) == XP_OK &&
            xpGetShortOrLongTag(sub, kTagStripByteCounts, length, false) == XP_OK && offset < size &&
            length <= size - offset)
            layout.samples = ByteRange{offset, length};
    }
    return layout;
}

int32_t RawImageFile::open(const XpString& path, bool readVersions)
{
    XpFpuRoundingGuard nearest;
    return guardEngineCall([&] { return openGuarded(path, readVersions); });
}

int32_t RawImageFile::openGuarded(const XpString& path, bool readVersions)
{
    close();
    // Each open starts from what a file without these tags gives.
    m_versionsIfdOffset = 0;
    m_displayWidth = kDefaultDisplayWidth;
    m_displayHeight = kDefaultDisplayHeight;
    m_rotation = 0;
    m_mirrored = false;
    const int32_t type = formatTypeOf(path);
    if (type == 0)
        return kEngineBadFormat;
    // A .QMT file shorter than its model's files is refused here as the
    // image library refuses it.
    if (type == kFormatQmt) {
        XpImageIoQMT_RAW io;
        if (io.CheckQmtLength(path) != XP_OK)
            return kEngineBadFormat;
    }
    m_tileDocument = std::make_unique<RawTileDocument>();
    m_parser = makeParser();
    m_versions = std::make_unique<RawVersionList>(this, path);

    // The file is read into a buffer of its size, except for a large strip
    // of samples: the parse sees zeros there, and the threads that decode
    // the samples read them from the file straight into the raw plane, so
    // no copy of the whole image data is made. A short read fails the open
    // instead of leaving the parser unread bytes.
    XpFile file;
    const XpResult opened = file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ);
    if (opened != 0) {
        m_lastError = opened;
        return kEngineCannotOpen;
    }
    const int64_t fileSize = file.GetSize();
    // The parser addresses the image with 32-bit sizes.
    if (fileSize <= 0 || fileSize > INT32_MAX)
        return fileSize <= 0 ? kEngineBadFormat : kEngineOutOfMemory;
    const size_t imageSize = size_t(fileSize);
    if (abortRequested())
        return kEngineAborted;
    const FileLayout layout = readTags(file, imageSize, type);
    ByteRange strip = layout.samples;
    const ByteRange& preview = layout.preview;
    // A .QMT file decodes its samples itself; a strip that shares bytes with
    // the preview, the versions IFD or the start of the file is read with
    // the rest.
    const auto inStrip = [&](uint64_t offset) { return offset >= strip.offset && offset - strip.offset < strip.size; };
    if (type == kFormatQmt || strip.size < kSmallestDeferredStrip || strip.offset < 8 ||
        (preview.size > 0 && preview.offset < strip.offset + strip.size && strip.offset < preview.offset + preview.size) ||
        (m_versionsIfdOffset > 0 && inStrip(m_versionsIfdOffset)))
        strip = ByteRange{};
    // Zeroed memory whose pages are only made where the file is read into
    // it (without a strip left out, every byte is overwritten).
    std::unique_ptr<uint8_t[], void (*)(void*)> image(nullptr, std::free);
    image.reset(static_cast<uint8_t*>(strip.size > 0 ? std::calloc(imageSize, 1) : std::malloc(imageSize)));
    if (!image) {
        m_lastError = XP_E_OUT_OF_MEMORY;
        return kEngineOutOfMemory;
    }
    if (strip.size == 0)
        xpPreferLargePages(image.get(), imageSize);
    const size_t stripBegin = strip.size > 0 ? size_t(strip.offset) : imageSize;
    const size_t stripEnd = strip.size > 0 ? size_t(strip.offset + strip.size) : imageSize;
    XpResult read = readRange(file, image.get(), 0, stripBegin);
    if (read == 0)
        read = readRange(file, image.get(), stripEnd, imageSize);
    if (read != 0) {
        m_lastError = read;
        return kEngineCannotOpen;
    }
    if (abortRequested())
        return kEngineAborted;
    // The embedded preview is handed out on a thread of its own while the
    // samples are parsed and decoded; the file's bytes stay until it is
    // done, and every way out of the open waits for it first.
    PreviewHandout handout;
    if (m_embeddedPreview && preview.size > 0)
        handout.start(m_embeddedPreview, image.get() + preview.offset, size_t(preview.size));
    if (abortRequested())
        return kEngineAborted;

    StripFromFile stripSource(file);
    if (strip.size > 0)
        m_parser->setDeferredBytes(RawDeferredBytes{&stripSource, int64_t(stripBegin), int64_t(stripEnd)});
    int32_t parsed = m_parser->open(image.get(), int32_t(imageSize), type, m_settingsSource);
    if (stripSource.error() != 0) {
        m_lastError = stripSource.error();
        return kEngineCannotOpen;
    }
    if (strip.size > 0 && !stripSource.used()) {
        // The parse did not read the strip where it decodes (it refused the
        // file, or its samples lie elsewhere): it runs again on the whole
        // file, so that it answers what it answers for the file's bytes.
        read = readRange(file, image.get(), stripBegin, stripEnd);
        if (read != 0) {
            m_lastError = read;
            return kEngineCannotOpen;
        }
        parsed = m_parser->open(image.get(), int32_t(imageSize), type, m_settingsSource);
    }
    // What was read: the file this descriptor opened, whatever its name
    // leads to by now.
    file.GetIdentity(&m_openedIdentity);
    file.Close();
    if (parsed != 0)
        return parsed;
    m_width = m_parser->width();
    m_height = m_parser->height();
    // Every level must hold whole colour cells for the demosaic: a smaller
    // image would open and develop into nothing.
    if (m_width < kMinimumImageSide || m_height < kMinimumImageSide)
        return kEngineBadFormat;
    int32_t area[4] = {};
    m_parser->getValidArea(area);
    m_validArea = usableArea(XpRect(area[0], area[1], area[2], area[3]), m_width, m_height);
    if (const UserAdjuster* asShot = m_parser->asShotAdjuster())
        m_adjuster = std::make_unique<UserAdjuster>(*asShot);
    else
        m_adjuster = std::make_unique<UserAdjuster>();
    // A tile document that could not be set up fails the open: no render
    // may use a level that does not exist.
    if (const int32_t attached = m_tileDocument->attachParser(m_parser.get()); attached != 0)
        return attached;
    handout.finish();
    image.reset();

    const int32_t levelWidths[RawTileDocument::kLevelCount] = {m_width, previewWidth(), smallWidth()};
    const int32_t levelHeights[RawTileDocument::kLevelCount] = {m_height, previewHeight(), smallHeight()};
    for (int32_t level = 0; level < RawTileDocument::kLevelCount; ++level) {
        if (abortRequested())
            return kEngineAborted;
        const int32_t created = m_tileDocument->createLevel(levelWidths[level], levelHeights[level], kTileSize,
                                                            m_useMemoryCache, level);
        if (created != 0)
            return created;
    }
    if (abortRequested())
        return kEngineAborted;
    m_tileDocument->invalidateAll();

    m_colorMode = m_parser->colorMode();
    std::vector<int32_t> modes;
    for (int32_t mode = 0; mode <= kHighestColorMode; ++mode)
        if (m_parser->supportsColorMode(mode))
            modes.push_back(mode);
    if (modes.empty())
        return kEngineBadFormat;
    m_colorModes = std::move(modes);
    m_colorModeParameter = m_parser->colorModeParameter();

    if (readVersions) {
        if (abortRequested())
            return kEngineAborted;
        if (m_versions->importAll(nullptr, 0) != 0) {
            m_versions.reset();
            return kEngineOutOfMemory;
        }
    }
    return kEngineOk;
}

void RawImageFile::setAdjuster(const UserAdjuster& settings)
{
    if (!m_adjuster) {
        m_adjuster = std::make_unique<UserAdjuster>(settings);
        return;
    }
    const int32_t previousMode = m_adjuster->userSelectColorMode;
    *m_adjuster = settings;
    if (!m_parser || !m_parser->supportsColorMode(m_adjuster->userSelectColorMode))
        m_adjuster->userSelectColorMode = previousMode;
}

int32_t RawImageFile::rewriteTo(XpAbstractFile& output, XpAbstractFile& input)
{
    if (!m_parser || !m_parser->handler() || !m_adjuster)
        return kEngineWriteFailed;
    return guardEngineCall([&]() -> int32_t {
        const int32_t outputSize = m_parser->outputSize();
        if (outputSize <= 0)
            return kEngineWriteFailed;
        std::vector<uint8_t> out(size_t(outputSize), 0);

        const int64_t inputSize = input.GetSize();
        if (inputSize <= 0 || inputSize > INT32_MAX)
            return kEngineOutOfMemory;
        std::vector<uint8_t> copy;
        const uint8_t* source = nullptr;
        auto* memory = dynamic_cast<XpMemoryFile*>(&input);
        if (memory && memory->GetBuffer()) {
            source = static_cast<const uint8_t*>(memory->GetBuffer());
        } else {
            copy.resize(size_t(inputSize));
            uint64_t got = 0;
            if (input.Seek(0, XP_SEEK_BEGIN) != 0 || input.Read(copy.data(), uint64_t(inputSize), &got) != 0 ||
                got != uint64_t(inputSize))
                return kEngineOutOfMemory;
            source = copy.data();
        }
        // The versions block lies at the end of the file: only what comes
        // before it is the image to rewrite. An offset beyond the input
        // belongs to another file and is not used.
        int32_t size = int32_t(inputSize);
        if (m_versionsIfdOffset != 0 && m_versionsIfdOffset < uint64_t(inputSize))
            size = int32_t(m_versionsIfdOffset);

        const UserAdjuster settings(*m_adjuster);
        if (const int32_t code = m_parser->rewrite(&settings, source, size, out.data()))
            return code;
        uint64_t written = 0;
        if (const XpResult wrote = output.Write(out.data(), out.size(), &written)) {
            m_lastError = wrote;
            return kEngineWriteFailed;
        }
        return written == out.size() ? kEngineOk : kEngineWriteFailed;
    });
}

int32_t RawImageFile::saveTo(XpAbstractFile& output, const XpString& inputPath)
{
    XpFile input;
    if (const XpResult opened = input.OpenPath(inputPath, XP_FILE_READ, XP_SHARE_READ)) {
        m_lastError = opened;
        return kEngineWriteFailed;
    }
    const int32_t result = rewriteTo(output, input);
    input.Close();
    return result;
}

int32_t RawImageFile::saveAs(const XpString& outputPath, const XpString& inputPath)
{
    if (outputPath.ToUtf8() == inputPath.ToUtf8())
        return kEngineWriteFailed;
    XpFileReplacement output;
    if (const XpResult begun = output.Begin(outputPath, XpFileOperation::GetExtension(outputPath))) {
        m_lastError = begun;
        return kEngineWriteFailed;
    }
    int32_t result = saveTo(output.File(), inputPath);
    if (result == kEngineOk) {
        if (const XpResult committed = output.Commit()) {
            m_lastError = committed;
            result = kEngineWriteFailed;
        }
    }
    return result;
}

int32_t RawImageFile::toneCurveCount() const
{
    return m_parser ? m_parser->toneCurveCount() : 0;
}

ToneCurveRecord* const* RawImageFile::toneCurves() const
{
    return m_parser ? m_parser->toneCurves() : nullptr;
}

void RawImageFile::resetTiles()
{
    if (m_tileDocument)
        m_tileDocument->invalidateAll();
}

bool RawImageFile::supportsColorMode(int32_t mode) const
{
    const std::vector<int32_t> modes = colorModes();
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

PlaneBuffer* RawImageFile::resultPlane(int32_t plane, int32_t level) const
{
    const RawTileDocument* document = tileDocument();
    if (!document || plane < 1 || plane > 3)
        return nullptr;
    return document->plane(plane, level);
}

} // namespace vize_moriva
