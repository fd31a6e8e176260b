// The engine's side of writing development settings and versions back into
// RAW files (XpRawEngineFile of imaging/XpRawEngine.h): one RawImageFile,
// opened and rewritten on the image library's behalf.

#include "engine/core/RawWriteBackFile.h"

#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/core/RawVersionPreviewList.h"
#include "imaging/XpImageIo.h"
#include "engine/formats/Parser.h"
#include "imaging/XpToneCurve.h"

namespace vize_moriva {

namespace {

// The members that need the parser, the version list or its current version test for null first,
// as m_file may have none. They then return 0, kEngineNotAvailable or an empty value rather than
// fail harder.
class RawWriteBackFile final : public XpRawEngineFile {
public:
    int32_t Open(const XpString& path, bool readVersions) override { return m_file.open(path, readVersions); }
    void Close() override
    {
        m_file.close();
        // Open leaves this field alone, so clearing it here keeps a failed version write from
        // being reported by LastFileError for the next file opened.
        m_versionsError = XP_OK;
    }
    // An error from the last version write hides m_file's own, which shows again once that error
    // is cleared.
    XpResult LastFileError() const override { return m_versionsError ? m_versionsError : m_file.lastError(); }
    bool OpenedIdentity(XpFileIdentity& identity) const override
    {
        // The caller's identity is overwritten even when the result is false; a negative size
        // marks it as unusable.
        identity = m_file.openedIdentity();
        return identity.size >= 0;
    }

    void SetAdjuster(const UserAdjuster& adjuster) override { m_file.setAdjuster(adjuster); }
    int32_t SetToneCurves(const ToneCurveRecord records[kCurveRecords]) override
    {
        Parser* parser = m_file.parser();
        return parser ? parser->setToneCurves(records) : 0;
    }
    // The format handlers keep no value of their own for a rewrite.
    void SetHandlerValue(int32_t) override {}
    int32_t SaveTo(XpAbstractFile& output, XpAbstractFile& input) override { return m_file.rewriteTo(output, input); }

    UserAdjuster AsShotAdjuster() const override
    {
        const Parser* parser = m_file.parser();
        const UserAdjuster* asShot = parser ? parser->asShotAdjuster() : nullptr;
        // Returned by value, so the settings stay valid after Close.
        return asShot ? *asShot : UserAdjuster();
    }
    std::vector<int32_t> ColorModes() const override { return m_file.colorModes(); }
    std::vector<ToneCurveRecord> ToneCurves() const override
    {
        std::vector<ToneCurveRecord> curves;
        ToneCurveRecord* const* records = m_file.toneCurves();
        // At most kCurveRecords entries are returned, however many the file reports.
        const int32_t count = m_file.toneCurveCount() < kCurveRecords ? m_file.toneCurveCount() : kCurveRecords;
        // A null entry becomes a default record instead of being skipped, so that a curve's
        // position stays its channel: records at 0 and 2 with null at 1 give three entries. A null
        // table gives an empty vector.
        for (int32_t i = 0; records && i < count; ++i)
            curves.push_back(records[i] ? *records[i] : ToneCurveRecord());
        return curves;
    }

    int32_t ImportVersions(const RawVersionList* source, int32_t currentIndex) override
    {
        RawVersionList* list = m_file.versions();
        return list ? list->importAll(source, currentIndex) : kEngineNotAvailable;
    }
    int32_t AppendVersions(const RawVersionList& source) override
    {
        RawVersionList* list = m_file.versions();
        if (!list)
            return kEngineNotAvailable;
        // The first nonzero code ends the loop. Versions copied before it stay in the list, as
        // nothing here takes them out again.
        for (int32_t i = 0; i < source.count(); ++i)
            if (const int32_t code = list->copyFrom(source, i))
                return code;
        return kEngineOk;
    }
    // The array bound is not checked by the language: records must point to kCurveRecords entries,
    // all of which are read.
    int32_t SetCurrentVersionSettings(const UserAdjuster& adjuster,
                                      const ToneCurveRecord records[kCurveRecords]) override
    {
        RawVersion* current = m_file.versions() ? m_file.versions()->current() : nullptr;
        if (!current)
            return kEngineNotAvailable;
        current->setAdjuster(adjuster);
        // Both forms of the curves hold the same curves.
        current->setCurveRecords(records);
        for (int32_t channel = 0; channel < kCurveRecords; ++channel)
            current->setCurveFromRecord(channel, records[channel]);
        return kEngineOk;
    }
    int32_t WriteVersions(XpAbstractFile& file, XpImageIoProgressCallback* progress, int32_t from, int32_t to) override
    {
        RawVersionList* list = m_file.versions();
        if (!list)
            return kEngineNotAvailable;
        // Without a callback the lambda answers false at every percentage; with one, a nonzero
        // result from Progress becomes true.
        const int32_t code = list->writeToFile(
            [progress](int32_t percent) { return progress && progress->Progress(percent) != 0; }, from, to, &file);
        // Taken after success as well as failure, so that a good write clears the error of an
        // earlier one.
        m_versionsError = list->lastFileError();
        // The list's "no private data IFD or no link entry".
        return code == 1 ? kNoPlaceForVersions : code;
    }
    // As the file stores its previews: as the samples are stored.
    std::unique_ptr<XpPixmapBgra> CurrentVersionPreview() override
    {
        // Either the list or its current version may be missing; both cases end in a null preview.
        // The version keeps its own bitmap and the caller owns the one returned.
        RawVersion* current = m_file.versions() ? m_file.versions()->current() : nullptr;
        const XpPixmapBgra* preview = current ? current->displayPreview() : nullptr;
        return preview ? m_file.flipMirroredPreview(*preview) : nullptr;
    }

private:
    RawImageFile m_file;
    // Result of the last WriteVersions. It is kept apart from m_file's error because that call
    // writes to a file the caller supplies.
    XpResult m_versionsError = XP_OK;
};

} // namespace

std::unique_ptr<XpRawEngineFile> makeRawWriteBackFile()
{
    return std::make_unique<RawWriteBackFile>();
}

// Returns false with all outputs untouched when the list has no current version. A null curves
// skips the curves; otherwise it needs room for RawVersion::kCurveCount entries.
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

int32_t readVersionPreview(const XpString& path, int32_t index, int32_t& count,
                           std::unique_ptr<XpPixmapBgra>& preview)
{
    RawVersionPreviewList versions(path, true, index);
    count = versions.count();
    // An index outside 0 to count - 1 gives a null preview while count is still filled in, so
    // index -1 asks for the count alone. The result code is kEngineOk either way.
    preview = index >= 0 && index < count ? versions.previewAt(index) : nullptr;
    return kEngineOk;
}

} // namespace vize_moriva
