/*
 * Saves a document's development versions rather than rendered pixels: write() refuses, and
 * writeRaw() does the work. Under a read lock it merges the document's versions with those of the
 * raw file into a separate list, then writes that list from the source path to the target with no
 * lock held by this function. Only after a successful write does it take the write lock and bring
 * the file's list in memory into line. Helpers build each version as an owned object, and a null
 * entry stands for a failed allocation until fillList() reports it.
 */
#include "framework/BfDocumentWriterQMT.h"

#include <algorithm>
#include <new>

#include "base/XpDateTime.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfVersionList.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"

using vize_moriva::RawVersion;
using vize_moriva::RawVersionList;

namespace {

// A time as the file stores it; empty when it is not valid.
XpString exifDate(const XpDateTime& time)
{
    XpString text;
    if (time.IsValid())
        text.Format(XP_EXIF_DATE_FORMAT, time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(),
                    time.GetMinute(), time.GetSecond());
    return text;
}

std::unique_ptr<RawVersion> copyOf(const RawVersion& version)
{
    // RawVersion takes ownership of its preview, so the copy needs a clone of its own; a version
    // without a preview is copied without one.
    std::unique_ptr<XpPixmapBgra> preview;
    if (const XpPixmapBgra* stored = version.preview())
        preview.reset(static_cast<XpPixmapBgra*>(stored->Clone()));
    auto copy = std::unique_ptr<RawVersion>(new (std::nothrow) RawVersion(version.key(), version.file(), std::move(preview)));
    if (!copy)
        return copy;
    copy->setAdjuster(version.getAdjuster());
    copy->setCurveRecords(version.curveRecords());
    for (int32_t i = 0; i < RawVersion::kCurveCount; ++i)
        copy->setToneCurve(i, version.getToneCurve(i));
    copy->setDates(version.firstDate(), version.secondDate());
    return copy;
}

std::unique_ptr<RawVersion> versionOf(const BfVersionData& record, vize_moriva::RawImageFile* file)
{
    // Starts from a default RawVersion, so an adjuster or tone curve the record lacks keeps its
    // default. No preview or curve records are set here, unlike in copyOf().
    auto version = std::unique_ptr<RawVersion>(new (std::nothrow) RawVersion);
    if (!version)
        return version;
    version->setKey(record.id());
    const BfDevelopmentParameters& parameters = record.parameters();
    if (const vize_moriva::UserAdjuster* adjuster = parameters.GetAdjuster())
        version->setAdjuster(*adjuster);
    for (int32_t i = 0; i < RawVersion::kCurveCount; ++i)
        if (const XpToneCurve* curve = parameters.GetToneCurve(i))
            version->setToneCurve(i, *curve);
    version->setDates(exifDate(record.createdTime()), exifDate(record.modifiedTime()));
    version->setFile(file);
    return version;
}

} // namespace

BfDocumentWriterImplQMT::BfDocumentWriterImplQMT(bool refresh, int32_t colorSpace, int32_t areaMode)
    : BfDocumentWriterImpl(refresh, colorSpace, areaMode)
{
}

BfDocumentWriterImplQMT::~BfDocumentWriterImplQMT() = default;

int32_t BfDocumentWriterImplQMT::pixmapType() const
{
    return BfPixmap::kTypeRawData;
}

XpResult BfDocumentWriterImplQMT::write(const BfPixmap&, const XpSharedPtr<XpTiffTagManager>&, XpFile&,
                                        const XpRect&, bool)
{
    return XP_E_FORMAT_UNSUPPORTED;
}

XpSharedPtr<XpTiffTagManager> BfDocumentWriterImplQMT::readTagManager(const XpString& path)
{
    XpImageIoQMT_RAW raw;
    return raw.ReadTagManager(path);
}

BfRawWriteBack BfDocumentWriterImplQMT::writeBackVersions(const RawVersionList& file, const BfVersionList& document)
{
    BfRawWriteBack out;
    // Entry 0 of the file's list always leads the result and is copied from the file, never from
    // the document. Without it the result is returned empty.
    const RawVersion* asShot = file.at(0);
    if (!asShot)
        return out;
    out.versions.push_back(copyOf(*asShot));
    out.documentKeys.insert(asShot->key());
    int32_t largestKey = asShot->key();
    for (int32_t position = 0; position < document.count(); ++position) {
        const XpSharedPtr<BfVersionData> record = document.versionAt(position);
        // Records with id 0 are left out, as are missing ones, so positions in the result can
        // differ from positions in the document.
        if (!record || record->id() == 0)
            continue;
        // Taken before the push, the size is the index this version is about to get: with the
        // first entry and one record already stored, it is 2. If no record matches, currentIndex
        // keeps its initial value.
        if (record->id() == document.currentVersionId())
            out.currentIndex = int32_t(out.versions.size());
        out.versions.push_back(versionOf(*record, asShot->file()));
        out.documentKeys.insert(record->id());
        largestKey = std::max(largestKey, record->id());
    }
    // The file's versions the document did not load, as they are.
    for (int32_t i = 1; i < file.count(); ++i) {
        const RawVersion* version = file.at(i);
        if (!version || document.wasLoadedFromFile(version->key()))
            continue;
        // The key is not added to documentKeys, so a later save still sees this version as one the
        // document did not load and carries it over again.
        out.versions.push_back(copyOf(*version));
        largestKey = std::max(largestKey, version->key());
    }
    // A new version of the document may have taken the key of one it never
    // loaded: that one moves to a free key.
    for (size_t i = 1; i < out.versions.size(); ++i) {
        // Each entry is compared with those before it and the later one gives way. Document
        // versions were pushed first, so they win over the file's. With keys 0, 1, 2 from the
        // document and another 2 from the file, largestKey is 2 and the file's version becomes 3.
        RawVersion* version = out.versions[i].get();
        if (!version)
            continue;
        for (size_t j = 0; j < i; ++j)
            if (out.versions[j] && out.versions[j]->key() == version->key()) {
                // largestKey is no lower than any key in the list, so the incremented value is
                // free, and it stays the maximum for the next clash.
                version->setKey(++largestKey);
                break;
            }
    }
    return out;
}

XpResult BfDocumentWriterImplQMT::fillList(const BfRawWriteBack& versions, RawVersionList& list)
{
    // The list receives fresh copies, so `versions` keeps its own. Failed allocations from the
    // merge arrive as null entries and end here as XP_E_OUT_OF_MEMORY.
    for (const auto& version : versions.versions) {
        std::unique_ptr<RawVersion> copy = version ? copyOf(*version) : nullptr;
        if (!copy || list.add(std::move(copy)) < 0)
            return XP_E_OUT_OF_MEMORY;
    }
    // The index refers to entries of the list, so it is set once they are all added.
    return list.setCurrentIndex(versions.currentIndex) == 0 ? XP_OK : XP_E_FAIL;
}

XpResult BfDocumentWriterImplQMT::writeVersions(const XpString& source, const XpString& target, RawVersionList& list,
                                                int32_t rotation, const XpStringA& captureDate,
                                                const XpFileIdentity* sourceIdentity, XpFileIdentity& written)
{
    XpImageIoQMT_RAW raw;
    return raw.WriteVersions(source, target, list, rotation, captureDate.IsEmpty() ? nullptr : captureDate.GetString(),
                             this, sourceIdentity, &written);
}

XpResult BfDocumentWriterImplQMT::writeRaw(const XpString& target)
{
    const XpSharedPtr<BfDocument> document = this->document();
    RawVersionList written;
    std::set<int32_t> documentKeys;
    XpString source;
    int32_t rotation = 0;
    XpStringA captureDate;
    // The file the document read or wrote: the save reads from it only.
    XpFileIdentity own;
    bool known = false;
    XpResult result = XP_OK;
    {
        // Everything the write needs is collected into locals within this scope, so the document
        // is not read-locked here while the file is written.
        BfDocumentReadLock lock(*document);
        RawImageFile* file = document->rawFile();
        const RawVersionList* versions = file ? file->versions() : nullptr;
        if (!versions || versions->count() == 0) {
            result = XP_E_MISSING_OBJECT;
        } else {
            BfRawWriteBack back = writeBackVersions(*versions, document->versions());
            documentKeys = back.documentKeys;
            result = fillList(back, written);
        }
        rotation = document->imageInformation().orientation();
        // The date of what the document read (a save keeps it); only a
        // document that read no file goes by its tags.
        if (!document->recordedCaptureDate(captureDate))
            if (const XpSharedPtr<XpTiffTagManager> tags = document->imageInformation().tagManager())
                if (const XpTiffTagIFD* ifd0 = tags->IfdAt(0))
                    captureDate = ifd0->FindAscii(XP_TIFF_TAG_DATE_TIME_ORIGINAL, true);
        source = document->readPath();
        known = document->recordedIdentity(source, own);
        // Called even when the merge failed; no path returns between here and endProgress(), so
        // the two stay paired.
        beginProgress(document);
    }
    XpFileIdentity placed;
    if (result == XP_OK)
        result = writeVersions(source, target, written, rotation, captureDate, known ? &own : nullptr, placed);
    if (result == XP_OK)
        setWrittenIdentity(placed);
    if (result == XP_OK) {
        // Only now does the file's list in memory become what was written.
        BfDocumentWriteLock lock(*document);
        RawImageFile* file = document->rawFile();
        if (RawVersionList* versions = file ? file->versions() : nullptr) {
            // Entry 0 is made current before the others are removed, so the current index never
            // points at a removed version. Removing from the back keeps the remaining indexes
            // valid, and entry 0 itself stays in place, which is why the refill starts at 1.
            versions->setCurrentIndex(0);
            for (int32_t i = versions->count() - 1; i >= 1; --i)
                versions->remove(i);
            for (int32_t i = 1; i < written.count(); ++i)
                if (const RawVersion* version = written.at(i))
                    if (std::unique_ptr<RawVersion> copy = copyOf(*version))
                        versions->add(std::move(copy));
            versions->setCurrentIndex(written.currentIndex());
            // A version added since the open is now in the file as the
            // document's own: the next save must not take it for one of
            // the file's that the document never loaded.
            document->versions().setLoadedFromFile(std::move(documentKeys));
        }
    }
    endProgress();
    return result;
}

BfDocumentWriterQMT::BfDocumentWriterQMT(bool refresh, int32_t colorSpace, int32_t areaMode)
    : BfDocumentWriter(new BfDocumentWriterImplQMT(refresh, colorSpace, areaMode))
{
}
