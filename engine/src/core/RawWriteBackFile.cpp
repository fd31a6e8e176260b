// The engine's side of writing development settings and versions back into
// RAW files (XpRawEngineFile of imaging/XpRawEngine.h): one RawImageFile,
// opened and rewritten on the image library's behalf.

#include "engine/core/RawWriteBackFile.h"

#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "engine/formats/Parser.h"
#include "imaging/XpToneCurve.h"

namespace vize_moriva {

namespace {

class RawWriteBackFile final : public XpRawEngineFile {
public:
    int32_t Open(const XpString& path, bool readVersions) override { return m_file.open(path, readVersions); }
    void Close() override { m_file.close(); }
    XpResult LastFileError() const override { return m_file.lastError(); }

    void SetAdjuster(const UserAdjuster& adjuster) override { m_file.setAdjuster(adjuster); }
    int32_t SetToneCurves(const ToneCurveRecord records[kCurveRecords]) override
    {
        Parser* parser = m_file.parser();
        return parser ? parser->setToneCurves(records) : 0;
    }
    // The format handlers keep no value of their own for a rewrite.
    void SetHandlerValue(int32_t) override {}
    int32_t SaveAs(const XpString& output, const XpString& input) override { return m_file.saveAs(output, input); }

    UserAdjuster AsShotAdjuster() const override
    {
        const Parser* parser = m_file.parser();
        const UserAdjuster* asShot = parser ? parser->asShotAdjuster() : nullptr;
        return asShot ? *asShot : UserAdjuster();
    }
    std::vector<int32_t> ColorModes() const override { return m_file.colorModes(); }
    std::vector<ToneCurveRecord> ToneCurves() const override
    {
        std::vector<ToneCurveRecord> curves;
        const Parser* parser = m_file.parser();
        if (!parser)
            return curves;
        ToneCurveRecord* const* records = parser->toneCurves();
        const int32_t count = parser->toneCurveCount() < kCurveRecords ? parser->toneCurveCount() : kCurveRecords;
        for (int32_t i = 0; records && i < count; ++i)
            curves.push_back(records[i] ? *records[i] : ToneCurveRecord());
        return curves;
    }

    int32_t ImportVersions(const RawVersionList*, int32_t) override { return kEngineNotAvailable; }
    int32_t AppendVersions(const RawVersionList&) override { return kEngineNotAvailable; }
    int32_t SetCurrentVersionSettings(const UserAdjuster&, const ToneCurveRecord*) override
    {
        return kEngineNotAvailable;
    }
    int32_t WriteVersions(XpImageIoProgressCallback*, int32_t, int32_t) override { return kEngineNotAvailable; }
    std::unique_ptr<XpPixmapBgra> CurrentVersionPreview() override { return nullptr; }

private:
    RawImageFile m_file;
};

} // namespace

std::unique_ptr<XpRawEngineFile> makeRawWriteBackFile()
{
    return std::make_unique<RawWriteBackFile>();
}

bool currentVersionSettings(const RawVersionList& list, UserAdjuster& adjuster, XpToneCurve* curves,
                            int32_t& index)
{
    const RawVersion* current = list.current();
    if (!current)
        return false;
    adjuster = current->getAdjuster();
    for (int32_t i = 0; curves && i < RawVersion::kCurveCount; ++i)
        curves[i] = current->getToneCurve(i);
    index = list.currentIndex();
    return true;
}

int32_t readVersionPreview(const XpString&, int32_t, int32_t& count, std::unique_ptr<XpPixmapBgra>& preview)
{
    count = 0;
    preview.reset();
    return kEngineNotAvailable;
}

} // namespace vize_moriva
