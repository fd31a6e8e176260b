/*
 * Connects the imaging library's raw engine interface to this engine: each override forwards to
 * the engine's own code, and installRawEngine registers the one shared bridge.
 */
#include "engine/core/RawEngineBridge.h"

#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawWriteBackFile.h"
#include "imaging/XpRawEngine.h"

namespace vize_moriva {

namespace {

class EngineRawBridge final : public XpRawEngine {
public:
    int32_t OpenRawFile(RawImageFile* rawFile, const XpString& path) override
    {
        if (!rawFile)
            return kEngineCannotOpen;
        // Passing true also imports the file's stored versions, and a failed import fails the
        // open.
        return rawFile->open(path, true);
    }
    std::unique_ptr<XpRawEngineFile> CreateFile() override { return makeRawWriteBackFile(); }
    bool GetCurrentVersion(const RawVersionList& list, UserAdjuster& adjuster, XpToneCurve* curves,
                           int32_t& index) override
    {
        return currentVersionSettings(list, adjuster, curves, index);
    }
    int32_t ReadVersionPreview(const XpString& path, int32_t index, int32_t& count,
                               std::unique_ptr<XpPixmapBgra>& preview) override
    {
        return readVersionPreview(path, index, count, preview);
    }
};

} // namespace

XpRawEngine* rawEngine()
{
    // Built on the first call, so a static initializer in another source file can install the
    // bridge before main, whatever the initialization order.
    static EngineRawBridge bridge;
    return &bridge;
}

XpRawEngine* installRawEngine()
{
    return xpSetRawEngine(rawEngine());
}

} // namespace vize_moriva
