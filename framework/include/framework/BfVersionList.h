#pragma once
// The versions of development settings of a RAW document.
//
// A RAW file can hold several versions of development settings: the
// as-shot version and the versions the user made, each with its own
// parameters, preview and times, one of them marked current. The document
// keeps its own copy as a BfVersionList of BfVersionData records: the
// version palette lists them, the version commands add, edit, switch and
// delete them with undo, the controller applies a version's parameters to
// image slot 0, and the RAW writer stores them back into the file. JPEG and
// TIFF documents keep an empty list.
//
// Records are shared (list, commands kept for undo, palettes). The list is
// read and changed under the document's access lock; a record's parameters
// guard themselves, its times and thumbnail are plain members.

#include <cstdint>
#include <map>
#include <set>

#include "base/XpDateTime.h"
#include "base/XpSharedPtr.h"
#include "framework/BfDevelopmentParameters.h"
#include "imaging/XpPixmap.h"

class BfDocument;
namespace vize_moriva {
class RawVersion;
}
using vize_moriva::RawVersion;

class BfVersionData {
public:
    // The largest thumbnail.
    static constexpr int32_t kThumbnailWidth = 48;
    static constexpr int32_t kThumbnailHeight = 36;

    // Id 0, default parameters, no thumbnail, both times not valid.
    BfVersionData();
    ~BfVersionData();
    BfVersionData(const BfVersionData&) = delete;
    BfVersionData& operator=(const BfVersionData&) = delete;

    // The version's key in the RAW file.
    int32_t id() const { return m_id; }
    void setId(int32_t id) { m_id = id; }
    BfDevelopmentParameters& parameters() { return m_parameters; }
    const BfDevelopmentParameters& parameters() const { return m_parameters; }
    // A copy taken under the parameters' locks.
    void setParameters(const BfDevelopmentParameters& parameters) { m_parameters = parameters; }
    // At most 48 x 36; empty when the version has no preview.
    XpSharedPtr<XpPixmapBgra> thumbnail() const { return m_thumbnail; }
    XpDateTime& modifiedTime() { return m_modifiedTime; }
    const XpDateTime& modifiedTime() const { return m_modifiedTime; }
    XpDateTime& createdTime() { return m_createdTime; }
    const XpDateTime& createdTime() const { return m_createdTime; }
    void setModifiedTime(const XpDateTime& time) { m_modifiedTime = time; }

    // The thumbnail: the source resampled to the largest size of its aspect
    // ratio that fits 48 x 36. Nothing for a source without pixels, or when
    // memory runs out (the old thumbnail then stays).
    void makeThumbnail(const XpPixmapBgra& source);
    // Id, adjustment record, four curves, thumbnail (from the half-size
    // preview) and times of a version of the file; and, for a version of an
    // opened file, every colour mode the file supports as an extra value 1
    // of the parameters.
    void fillFromRawVersion(const RawVersion& version);
    // A new record with the same id, a copy of the parameters, the same
    // (shared) thumbnail and modified time, created now; empty when memory
    // runs out.
    XpSharedPtr<BfVersionData> clone() const;

private:
    int32_t m_id = 0;
    BfDevelopmentParameters m_parameters;
    XpSharedPtr<XpPixmapBgra> m_thumbnail;
    XpDateTime m_modifiedTime;
    XpDateTime m_createdTime;
};

class BfVersionList {
public:
    // How many of a file's versions are loaded at least, in the file's
    // order; the file's current version is loaded as well when it comes
    // later, and so is a version that was asked for.
    static constexpr int32_t kLoadedVersions = 10;

    // No document, no records, both ids 0.
    BfVersionList() = default;
    virtual ~BfVersionList() = default;
    BfVersionList(const BfVersionList&) = delete;
    BfVersionList& operator=(const BfVersionList&) = delete;

    // The document the list belongs to (not owned); set by the document's
    // constructor.
    void setDocument(BfDocument* document) { m_document = document; }
    BfDocument* document() const { return m_document; }
    // A document is set and it is a RAW document.
    bool isRawDocument() const;

    int32_t count() const { return static_cast<int32_t>(m_versions.size()); }
    // By position in ascending id order; empty (or -1) at or past the end.
    XpSharedPtr<BfVersionData> versionAt(int32_t position) const;
    int32_t versionIdAt(int32_t position) const;
    // Empty when absent.
    XpSharedPtr<BfVersionData> findVersion(int32_t id) const;
    // The position of the id in ascending order; -1 when absent.
    int32_t positionOf(int32_t id) const;

    // The version marked current in the file.
    int32_t currentVersionId() const { return m_currentVersionId; }
    void setCurrentVersionId(int32_t id) { m_currentVersionId = id; }
    // The version whose development parameters the document's image carries
    // and edits; 0 until a RAW file was read. Every command records it when
    // it is made, so that the history can tell which version a change
    // belongs to.
    int32_t appliedVersionId() const { return m_appliedVersionId; }
    void setAppliedVersionId(int32_t id) { m_appliedVersionId = id; }

    // The largest id plus one; 0 for an empty list.
    int32_t nextVersionId() const;
    // Stores a clone of the record, modified and created now. With newId the
    // clone takes nextVersionId; otherwise it keeps its id and replaces a
    // record of that id. Answers the stored id; -1 when memory runs out
    // (nothing stored).
    int32_t addVersion(const BfVersionData& record, bool newId);
    // Removes the record of that id, when there is one.
    void removeVersion(int32_t id);
    // Removes every record.
    void clear() { m_versions.clear(); }

    // Refills the list from the document's RAW file: the first
    // kLoadedVersions of the file's versions in its order, the file's
    // current version and the version of key alsoLoadKey (when the file has
    // them and they come later). Current and applied id become the file's
    // current key (0 when the file has no versions). Without a document the
    // list is only emptied and both ids stay.
    void loadFromRawFile(int32_t alsoLoadKey = -1);
    // Whether the last loadFromRawFile took the file's version of that key
    // (whatever became of it since); the others are the file's alone.
    bool wasLoadedFromFile(int32_t key) const { return m_loadedKeys.count(key) != 0; }
    // After the document's versions were written into the file: the
    // file's versions of these keys are the ones the document holds (a
    // version it added since, too), the others still the file's alone.
    void setLoadedFromFile(std::set<int32_t> keys) { m_loadedKeys = std::move(keys); }

private:
    struct UnsignedLess {
        bool operator()(int32_t a, int32_t b) const { return uint32_t(a) < uint32_t(b); }
    };

    BfDocument* m_document = nullptr;
    std::map<int32_t, XpSharedPtr<BfVersionData>, UnsignedLess> m_versions;
    int32_t m_currentVersionId = 0;
    int32_t m_appliedVersionId = 0;
    std::set<int32_t> m_loadedKeys;
};
