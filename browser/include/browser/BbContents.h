#pragma once
// BbContents: the record of one browsed file.
//
// It holds the file's paths and file types (path 0 the image, further paths
// its side files), its identity (key and id), the file information, the
// shooting values read from its tags, the rating, the image size, the
// version previews of a RAW file, and weak references to its pixmaps: one
// thumbnail per version, a large image for big tiles and a spare slot. The
// pixmaps themselves belong to the pixmap keeper, which may drop them at any
// time; a version whose thumbnail is gone reads state 0 again, so that the
// view asks for it anew.
//
// Records are made by the database accessor, filled on the command worker
// and read on the user-interface thread: every field is guarded by the
// record's own recursive lock, which may be held while calling the keeper
// (never the other way round). Getters hand out copies. The version
// previews are shared: a reader keeps the list it was given alive while a
// new read replaces the record's.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "browser/BbContentsKey.h"
#include "browser/BbContentsProperty.h"

class XpPixmapBase;
class XpTiffTagManager;

namespace vize_moriva {
class RawVersionPreviewList;
}

namespace browser {

class BbContents;
class BbPixmapKeeper;

using BbContentsVector = std::vector<XpSharedPtr<BbContents>>;

// Results of the browser library: 0 success; bit 14 or 15 set a failure.
inline constexpr XpResult BB_E_NOT_SUPPORTED = 0xC000;

// Ratings in memory: none read yet, and 0 to 4 for one to five stars.
inline constexpr int32_t kBbRatingUnread = -3;

// Most versions a file has.
inline constexpr int32_t kBbMaxVersions = 32;

// States of a version's thumbnail.
enum bbVersionState : int32_t {
    bbVersionUnknown = 0,   // never read, or the thumbnail was dropped
    bbVersionRead = 1,
    bbVersionFailed = -1,   // reading failed although the file exists
    bbVersionMissing = -2,  // the file does not exist
};

// The kind of a file type code: bits 8 to 15.
inline int32_t bbFileKind(int32_t fileType)
{
    return (fileType >> 8) & 0xFF;
}
inline constexpr int32_t kBbKindJpeg = 1;
inline constexpr int32_t kBbKindTiff = 2;
inline constexpr int32_t kBbKindRaw = 4;

class BbContents {
public:
    // The file information, tags and facts of a record that copyFrom
    // carries over to another record of the same file.
    struct Facts {
        std::map<int32_t, XpSharedPtr<BbPropertyBase>> properties;
        // Path 0 and its file type: the image. A record has them always,
        // and side files seldom, so they are held here, not in the list.
        XpString path;
        int32_t fileType = 0;
        struct SideFile {
            XpString path;
            int32_t fileType = 0;
        };
        std::vector<SideFile> sideFiles;   // paths 1 on
        XpString displayName;
        int64_t fileSize = 0;
        XpDateTime creationDate;
        XpDateTime modificationDate;
        XpDateTime shootingDate;
        // The shooting date is the file's creation standing in for a
        // picture that tells none (setDateTimeOriginalOfFile).
        bool shootingDateOfFile = false;
        XpString cameraMake;
        XpString cameraModel;
        double focalLength = -1.0;
        XpString focalLengthText;
        int32_t exposureNumerator = -1;
        int32_t exposureDenominator = -1;
        XpString exposureTimeText;
        double fNumber = -1.0;
        XpString fNumberText;
        int32_t isoSpeed = -1;
        int32_t flash = -1;
        XpGeoPosition position;
        int32_t rating = kBbRatingUnread;
        int32_t width = 0;
        int32_t height = 0;
        int32_t versionCount = -1;
        int32_t colorSpace = -1;
        int32_t exposureProgram = -1;
        double exposureBias = 0.0;
        double maxAperture = -1.0;
        XpString maxApertureText;
        // Metering mode, light source, white balance, scene capture type,
        // contrast, saturation, sharpness, maker values 0xB021, 0xB025,
        // 0xB026: set and copied together.
        int32_t block[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        XpString makerTextB027;
        int32_t makerValueB029 = -1;
    };

    // A record of the name (its key [name], or the parent's key and the
    // name); the parent is held weakly and may be empty.
    BbContents(const XpString& name, const XpSharedPtr<BbContents>& parent);
    // The same with path 0 set.
    BbContents(const XpString& name, const XpSharedPtr<BbContents>& parent, const XpString& mainPath);
    virtual ~BbContents();
    BbContents(const BbContents&) = delete;
    BbContents& operator=(const BbContents&) = delete;

    // --- Identity -------------------------------------------------------------
    virtual void setName(const XpString& name);
    XpString getName() const;
    BbContentsKey getLocation() const;
    virtual XpSharedPtr<BbContents> getParent() const;
    void setParent(const XpSharedPtr<BbContents>& parent);
    // The parent's child of this record's name; empty without a parent.
    virtual XpSharedPtr<BbContents> getSelf() const;
    // A record has no children: empty, and 0xC000 for the changes.
    virtual XpSharedPtr<BbContents> findChild(const XpString& name) const;
    virtual XpSharedPtr<BbContentsVector> getChildren() const;
    virtual XpResult addChild(XpSharedPtr<BbContents> child);
    virtual XpResult removeChild(XpSharedPtr<BbContents> child);
    virtual XpResult replaceChild(XpSharedPtr<BbContents> child);
    int32_t getId() const;
    void setId(int32_t id);
    // The key of this record's pictures in the pixmap keeper: fixed when the
    // record is made and never shared with a record alive at the same time
    // (the id is -1 until given, changes when records are numbered again
    // and may repeat in a stored workspace).
    int32_t getPictureKey() const { return m_pictureKey; }

    // --- Paths and types --------------------------------------------------------
    XpString getPath() const { return getPathAt(0); }
    XpString getPathAt(int32_t index) const;
    void setPathAt(const XpString& path, int32_t index);
    int32_t getFileType() const { return getFileTypeAt(0); }
    int32_t getFileTypeAt(int32_t index) const;
    void setFileTypeAt(int32_t type, int32_t index);
    void setPathAndTypeAt(const XpString& path, int32_t type, int32_t index);
    int32_t getPathCount() const;
    void addPath(const XpString& path, int32_t type);
    bool isRaw() const { return bbFileKind(getFileType()) == kBbKindRaw; }
    // The last component of path 0 unless set otherwise.
    XpString getDisplayName() const;
    void setDisplayName(const XpString& name);

    // --- File information ---------------------------------------------------------
    int64_t getFileSize() const;
    void setFileSize(uint32_t low, uint32_t high);
    XpDateTime getCreationDate() const;
    void setCreationDate(const XpDateTime& date);
    XpDateTime getModificationDate() const;
    void setModificationDate(const XpDateTime& date);
    // When the picture was taken: the date its tags tell, or, until they
    // tell one, its file's creation. setDateTimeOriginal sets the picture's
    // own date; setDateTimeOriginalOfFile the file's stand-in, which follows
    // the file when it is written anew (isDateTimeOriginalOfFile).
    XpDateTime getDateTimeOriginal() const;
    void setDateTimeOriginal(const XpDateTime& date);
    void setDateTimeOriginalOfFile(const XpDateTime& created);
    bool isDateTimeOriginalOfFile() const;

    // --- Shooting values ------------------------------------------------------------
    XpString getCameraMake() const;
    void setCameraMake(const XpString& make);
    XpString getCameraModel() const;
    void setCameraModel(const XpString& model);
    double getFocalLength() const;
    XpString getFocalLengthText() const;
    void setFocalLength(double millimetres);
    // numerator / denominator, or -1.0 while unknown.
    double getExposureTime() const;
    void getExposureFraction(int32_t* numerator, int32_t* denominator) const;
    XpString getExposureTimeText() const;
    void setExposureTime(int32_t numerator, int32_t denominator);
    double getFNumber() const;
    XpString getFNumberText() const;
    void setFNumber(double value);
    int32_t getIsoSpeed() const;
    void setIsoSpeed(int32_t iso);
    int32_t getFlash() const;
    void setFlash(int32_t flash);
    XpGeoPosition getGeoPosition() const;
    void setGeoPosition(const XpGeoPosition& position);
    int32_t getRating() const;
    void setRating(int32_t rating);
    // False while width or height is below 1.
    bool getImageSize(int32_t* width, int32_t* height) const;
    void setImageSize(int32_t width, int32_t height);
    int32_t getColorSpace() const;
    void setColorSpace(int32_t value);
    int32_t getExposureProgram() const;
    void setExposureProgram(int32_t value);
    double getExposureBias() const;
    void setExposureBias(double value);
    double getMaxAperture() const;
    XpString getMaxApertureText() const;
    void setMaxAperture(double value);
    int32_t getMeteringMode() const { return blockValue(0); }
    void setMeteringMode(int32_t value) { setBlockValue(0, value); }
    int32_t getLightSource() const { return blockValue(1); }
    void setLightSource(int32_t value) { setBlockValue(1, value); }
    int32_t getWhiteBalance() const { return blockValue(2); }
    void setWhiteBalance(int32_t value) { setBlockValue(2, value); }
    int32_t getSceneCaptureType() const { return blockValue(3); }
    void setSceneCaptureType(int32_t value) { setBlockValue(3, value); }
    int32_t getContrast() const { return blockValue(4); }
    void setContrast(int32_t value) { setBlockValue(4, value); }
    int32_t getSaturation() const { return blockValue(5); }
    void setSaturation(int32_t value) { setBlockValue(5, value); }
    int32_t getSharpness() const { return blockValue(6); }
    void setSharpness(int32_t value) { setBlockValue(6, value); }
    int32_t getMakerValueB021() const { return blockValue(7); }
    void setMakerValueB021(int32_t value) { setBlockValue(7, value); }
    int32_t getMakerValueB025() const { return blockValue(8); }
    void setMakerValueB025(int32_t value) { setBlockValue(8, value); }
    int32_t getMakerValueB026() const { return blockValue(9); }
    void setMakerValueB026(int32_t value) { setBlockValue(9, value); }
    XpString getMakerTextB027() const;
    void setMakerTextB027(const XpString& text);
    int32_t getMakerValueB029() const;
    void setMakerValueB029(int32_t value);

    // Fills the shooting values from a file's tags; a tag that is missing
    // leaves its field as it was.
    void setTags(const XpSharedPtr<XpTiffTagManager>& tags);

    // --- Versions ---------------------------------------------------------------------
    int32_t getVersionCount() const;
    // Above 32 counts as 32; makes as many version entries (new ones empty,
    // state 0).
    void setVersionCount(int32_t count);
    int32_t getCurrentVersion() const;
    void setCurrentVersion(int32_t index);
    // The version previews read with the file information; may be empty.
    XpSharedPtr<vize_moriva::RawVersionPreviewList> getVersionPreviews() const;
    // fromFile: the list was just read from the record's file, so an empty
    // one means that the file stores no versions. Otherwise an empty list
    // stands for versions whose previews are not read yet.
    void setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList> previews, bool fromFile = false);
    // Whether the record stands for a stack of versions: it holds a version
    // list, and that list is not known to be empty. A RAW file read to
    // store no versions is one picture, without a stack.
    bool hasVersionStack() const;
    // Whether the record has version entries yet.
    bool hasVersionEntries() const;

    // --- Images (a negative index is the current version) ---------------------------
    XpSharedPtr<XpPixmapBase> getThumbnail(int32_t index) const;
    void setThumbnail(const XpSharedPtr<XpPixmapBase>& pixmap, int32_t index);
    int32_t getVersionState(int32_t index) const;
    // A record without version entries first has the current accessor read
    // its file information (resolveVersionEntries) and then stores the state
    // of its current version; otherwise the state is stored when the entry
    // exists.
    void setVersionState(int32_t state, int32_t index);
    XpSharedPtr<XpPixmapBase> getLargeImage() const;
    void setLargeImage(const XpSharedPtr<XpPixmapBase>& pixmap);
    XpSharedPtr<XpPixmapBase> getSpareImage() const;
    void setSpareImage(const XpSharedPtr<XpPixmapBase>& pixmap);
    void clearImages();
    bool isSmallThumbnail() const;
    void setSmallThumbnail(bool small);
    XpSharedPtr<BbPixmapKeeper> getPixmapKeeper() const;
    void setPixmapKeeper(const XpSharedPtr<BbPixmapKeeper>& keeper);

    // --- Properties ----------------------------------------------------------------------
    // A new property object for the id (see bbPropertyId), else the one set
    // under it; empty when there is none.
    XpSharedPtr<BbPropertyBase> getProperty(int32_t id) const;
    bool hasProperty(int32_t id) const;
    void setProperty(int32_t id, const XpSharedPtr<BbPropertyBase>& property);

    // The file information, tags and facts, as one consistent copy.
    Facts getFacts() const;
    // Takes over another record's facts (a snapshot taken under its lock),
    // not its identity, current version, images, keeper or small flag.
    void copyFrom(const BbContents& other);

    // The first record of the vector with the record's name.
    static XpSharedPtr<BbContents> findByName(const BbContentsVector& records, const BbContents& record);

    // The record's lock, for callers that read several fields as one.
    XpCriticalSection& lock() const { return m_lock; }

protected:
    // Gives a record without version entries its entries: the core's
    // current accessor reads the file information of the record stored
    // under this record's path.
    virtual void resolveVersionEntries();

private:
    struct VersionImage {
        XpWeakPtr<XpPixmapBase> thumbnail;
        int32_t state = bbVersionUnknown;
    };

    // A field of the facts, read or written under the lock.
    template <class T>
    T read(T Facts::*field) const
    {
        XpSingleLock guard(&m_lock);
        return m_facts.*field;
    }
    template <class T>
    void write(T Facts::*field, const T& value)
    {
        XpSingleLock guard(&m_lock);
        m_facts.*field = value;
    }
    int32_t blockValue(int32_t index) const;
    void setBlockValue(int32_t index, int32_t value);
    void rebuildKey();
    // With the lock held: the entry of an index (negative: the current
    // version), or null.
    VersionImage* entryAt(int32_t index) const;
    int32_t resolvedIndex(int32_t index) const;

    // The pointers below stay unset until something is given: an empty
    // pointer of ours costs a counter of its own, and a large folder makes
    // many records that hold nothing yet.
    template <class T>
    static XpSharedPtr<T> heldIn(const std::optional<XpSharedPtr<T>>& pointer)
    {
        return pointer ? *pointer : XpSharedPtr<T>();
    }
    template <class T>
    static XpSharedPtr<T> lockedIn(const std::optional<XpWeakPtr<T>>& pointer)
    {
        return pointer ? pointer->lock() : XpSharedPtr<T>();
    }
    template <class P, class T>
    static void setIn(std::optional<P>& pointer, const XpSharedPtr<T>& value)
    {
        if (value)
            pointer = value;
        else
            pointer.reset();
    }
    BbPixmapKeeper* keeper() const { return m_keeper ? m_keeper->get() : nullptr; }

    mutable XpCriticalSection m_lock;
    std::optional<XpSharedPtr<vize_moriva::RawVersionPreviewList>> m_versionPreviews;
    // The file was read and stores no versions.
    bool m_noStoredVersions = false;
    std::optional<XpWeakPtr<BbContents>> m_parent;
    BbContentsKey m_key;
    XpString m_name;
    int32_t m_currentVersion = -1;
    int32_t m_id = -1;
    const int32_t m_pictureKey;
    mutable Facts m_facts;   // the texts are caches filled on reading
    mutable std::vector<VersionImage> m_versionImages;
    std::optional<XpWeakPtr<XpPixmapBase>> m_largeImage;
    std::optional<XpWeakPtr<XpPixmapBase>> m_spareImage;
    std::optional<XpSharedPtr<BbPixmapKeeper>> m_keeper;
    bool m_smallThumbnail = false;
};

// Display texts of a record's properties.
class BbContentsPropertyHelper {
public:
    virtual ~BbContentsPropertyHelper() = default;
    // The name of a file's type: fixed names for the known codes; otherwise
    // the path's extension (or, for a code with bit 29 set, the "FileType"
    // text of the code) in "Strings/FileFilter/Other/Type".
    static XpString fileTypeText(int32_t fileType, const XpString& path);
    // The display name, the file type text, or the property's text.
    static XpString propertyText(const BbContents& record, int32_t id);
};

} // namespace browser
