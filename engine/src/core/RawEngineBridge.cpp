#include "engine/core/RawEngineBridge.h"

#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "imaging/XpRawEngine.h"

namespace vize_moriva {

namespace {

class EngineRawBridge final : public XpRawEngine {
public:
    int32_t OpenRawFile(RawImageFile* rawFile, const XpString& path) override
    {
        if (!rawFile)
            return kEngineCannotOpen;
        return rawFile->open(path, true);
    }
};

} // namespace

XpRawEngine* rawEngine()
{
    static EngineRawBridge bridge;
    return &bridge;
}

XpRawEngine* installRawEngine()
{
    return xpSetRawEngine(rawEngine());
}

} // namespace vize_moriva
