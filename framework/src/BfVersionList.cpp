/*
 * Keeps a document's versions in a map ordered by id, so a position in the list is the rank of an
 * id and shifts when a lower id comes or goes. loadFromRawFile rebuilds the map from the versions
 * stored in the RAW file, while addVersion puts in a clone of the record it is given, so later
 * changes to the caller's record do not reach the list.
 */
#include "framework/BfVersionList.h"

#include <new>
#include <set>

#include "base/XpGeometry.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfDocument.h"
#include "imaging/XpScale.h"

using vize_moriva::RawVersionList;

// --- BfVersionData ---------------------------------------------------------------

BfVersionData::BfVersionData() = default;

BfVersionData::~BfVersionData() = default;

// The member is assigned only after scaling succeeds, so every early return leaves the previous
// thumbnail in place.
void BfVersionData::makeThumbnail(const XpPixmapBgra& source)
{
    if (!source.GetData())
        return;
    int32_t width = 0;
    int32_t height = 0;
    xpFitSize(source.GetWidth(), source.GetHeight(), kThumbnailWidth, kThumbnailHeight, width, height);
    if (width <= 0 || height <= 0)
        return;
    XpSharedPtr<XpPixmapBgra> thumbnail(new (std::nothrow) XpPixmapBgra);
    if (!thumbnail || thumbnail->Allocate(width, height) != XP_OK)
        return;
    if (xpScalePixmapIntoLanczos3(*thumbnail, source) != XP_OK)
        return;
    m_thumbnail = thumbnail;
}

void BfVersionData::fillFromRawVersion(const RawVersion& version)
{
    m_id = version.key();
    m_parameters.SetAdjuster(version.getAdjuster());
    for (int32_t i = 0; i < RawVersion::kCurveCount; ++i)
        m_parameters.SetToneCurve(i, version.getToneCurve(i));
    if (const XpPixmapBgra* preview = version.preview())
        makeThumbnail(*preview);
    m_modifiedTime.Parse(version.secondDate());
    m_createdTime.Parse(version.firstDate());
    if (const RawImageFile* file = version.file())
        for (int32_t mode : file->colorModes())
            m_parameters.SetExtraValue(mode, 1);
}

XpSharedPtr<BfVersionData> BfVersionData::clone() const
{
    XpSharedPtr<BfVersionData> copy(new (std::nothrow) BfVersionData);
    if (!copy)
        return copy;
    copy->m_id = m_id;
    copy->m_parameters = m_parameters;
    // Both records refer to one pixmap. makeThumbnail installs a new pixmap instead of redrawing
    // the old one, so a new thumbnail for one record does not show in the other.
    copy->m_thumbnail = m_thumbnail;
    copy->m_modifiedTime = m_modifiedTime;
    copy->m_createdTime = XpDateTime::Now();
    return copy;
}

// --- BfVersionList ---------------------------------------------------------------

bool BfVersionList::isRawDocument() const
{
    return m_document && m_document->kind() == BfDocument::kKindRaw;
}

// With ids 0, 2 and 5, position 1 gives the record of id 2. The walk is linear in the position.
XpSharedPtr<BfVersionData> BfVersionList::versionAt(int32_t position) const
{
    if (position < 0 || position >= count())
        return XpSharedPtr<BfVersionData>();
    auto it = m_versions.begin();
    std::advance(it, position);
    return it->second;
}

int32_t BfVersionList::versionIdAt(int32_t position) const
{
    if (position < 0 || position >= count())
        return -1;
    auto it = m_versions.begin();
    std::advance(it, position);
    return it->first;
}

XpSharedPtr<BfVersionData> BfVersionList::findVersion(int32_t id) const
{
    const auto found = m_versions.find(id);
    return found == m_versions.end() ? XpSharedPtr<BfVersionData>() : found->second;
}

int32_t BfVersionList::positionOf(int32_t id) const
{
    const auto found = m_versions.find(id);
    if (found == m_versions.end())
        return -1;
    return static_cast<int32_t>(std::distance(m_versions.begin(), found));
}

// One above the highest id, so gaps stay open: ids 0, 1 and 5 give 6. Once 5 is removed, the next
// id is 2.
int32_t BfVersionList::nextVersionId() const
{
    return m_versions.empty() ? 0 : m_versions.rbegin()->first + 1;
}

// Without newId, a record already stored under the same id is replaced. Returns the id used, or -1
// when the clone cannot be allocated.
int32_t BfVersionList::addVersion(const BfVersionData& record, bool newId)
{
    XpSharedPtr<BfVersionData> stored = record.clone();
    if (!stored)
        return -1;
    stored->setModifiedTime(XpDateTime::Now());
    // The id is set before the insertion, so that the map key and the record's own id agree.
    if (newId)
        stored->setId(nextVersionId());
    const int32_t id = stored->id();
    m_versions[id] = stored;
    return id;
}

void BfVersionList::removeVersion(int32_t id)
{
    m_versions.erase(id);
}

void BfVersionList::loadFromRawFile(int32_t alsoLoadKey)
{
    m_versions.clear();
    m_loadedKeys.clear();
    if (!m_document)
        return;
    // Stays 0 when there is no list or the current version gets no record.
    m_currentVersionId = 0;
    RawImageFile* file = m_document->rawFile();
    const RawVersionList* list = file ? file->versions() : nullptr;
    if (list) {
        const int32_t currentKey = list->currentKey();
        // The first versions of the file, then the current one and the one
        // asked for wherever they stand: a document must never show a
        // version's parameters that its list does not hold, or its edits
        // would have nowhere to go.
        for (int32_t i = 0; i < list->count(); ++i) {
            const RawVersion* version = list->at(i);
            if (!version)
                continue;
            const int32_t key = version->key();
            // A negative alsoLoadKey asks for no extra version, so it is ruled out before the keys
            // are compared.
            if (i >= kLoadedVersions && key != currentKey && (alsoLoadKey < 0 || key != alsoLoadKey))
                continue;
            XpSharedPtr<BfVersionData> record(new (std::nothrow) BfVersionData);
            if (!record)
                continue;
            record->fillFromRawVersion(*version);
            m_versions[record->id()] = record;
            m_loadedKeys.insert(key);
            if (key == currentKey)
                m_currentVersionId = key;
        }
    }
    m_appliedVersionId = m_currentVersionId;
}
