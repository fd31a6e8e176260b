#pragma once
// RawVersion and RawVersionList: the versions of development settings of one
// opened RAW file, and their storage in .QM2 files.
//
// A version is one set of settings (a UserAdjuster and four tone curves),
// two date texts and a preview. The list is owned by its RawImageFile: it is
// read from the file when the file is opened with its versions, edited by
// the framework's version commands and the parameter writer, and written
// back into the file as an IFD tree.
//
// Storage. A .QM2 file is a TIFF file; IFD0's tag 50740 leads to the
// maker's private data IFD, whose LONG tag 29249 holds the file offset of
// the versions IFD. That IFD holds LONG 0xD000 (the index of the current
// version, 0xFFFFFFFF for none) and 0xD001 (the version IFDs, in list
// order: with one version the value field is its offset, with more the
// offset of an array of offsets). Every offset inside the tree counts from
// the IFD whose entry holds it. A version IFD holds:
//   513, 514      LONG   offset (from the version IFD) and length of the
//                        JPEG preview (quality 95)
//   0x8000-0x8029        the settings, LONG, SHORT (low 16 bits) or SLONG
//                        by field; the grey point is SHORT[4] 0x8021
//   0x9000 + k    SHORT  x coordinates of curve record k (0 master, 1 red,
//                        2 green, 3 blue), scale 0 to 511; only when the
//                        record has points
//   0x9004 + k    SHORT  their y coordinates
//   0xD100/0xD101 ASCII  the first and second date, "YYYY:MM:DD HH:MM:SS"
// Reading, an absent setting or one of another type reads as 0, and a
// curve keeps at most ten points.
//
// Writing never works in place: the tree is built whole, then a copy of the
// file with the new tree is written beside it and renamed over it. A file
// without a versions block gets it at its end (the size rounded up to an
// even number) and its 29249 entry pointed at it; a file without that
// entry is refused. A cancel while building writes nothing.
//
// The list and its versions have no lock: one thread uses them at a time.
// Rendering a preview uses the owner's engine and must not overlap another
// render of the same file.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class XpAbstractFile;

#include "base/XpResult.h"
#include "base/XpString.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpToneCurve.h"
#include "records/ToneCurveRecord.h"
#include "records/UserAdjuster.h"

class XpDateTime;
class XpFile;
class XpTiffTagIFD;
class XpTiffTagManager;

namespace vize_moriva {

class RawImageFile;

// One version of development settings.
class RawVersion {
public:
    static constexpr int32_t kCurveCount = 4; // red, green, blue, luminance

    // Key 0, default adjuster, identity curves (records: no channel, no
    // points), no preview, empty dates, no file.
    RawVersion();
    // The same with the given key, owner and preview (may be null).
    RawVersion(int32_t key, RawImageFile* owner, std::unique_ptr<XpPixmapBgra> preview);
    ~RawVersion();
    RawVersion(const RawVersion&) = delete;
    RawVersion& operator=(const RawVersion&) = delete;

    // The version's key in its list.
    int32_t key() const { return m_key; }
    void setKey(int32_t key) { m_key = key; }

    // A copy of its adjustment record.
    UserAdjuster getAdjuster() const { return m_adjuster; }
    void getAdjuster(UserAdjuster& out) const { out.assign(&m_adjuster); }
    void setAdjuster(const UserAdjuster& adjuster) { m_adjuster.assign(&adjuster); }

    // Tone curve 0 red, 1 green, 2 blue, 3 luminance; outside that range the
    // identity.
    XpToneCurve getToneCurve(int32_t index) const;
    // Sets one tone curve and its curve record.
    void setToneCurve(int32_t index, const XpToneCurve& curve);
    // The four curves in the order red, green, blue, luminance, and the four
    // records from them: record 0 from curve 3, record i from curve i - 1;
    // coordinates times 511 truncated, at most ten points.
    void setToneCurves(const XpToneCurve curves[kCurveCount]);
    // Curve record i: 0 luminance, 1 red, 2 green, 3 blue; record 0 outside
    // that range.
    const ToneCurveRecord& curveRecord(int32_t index) const;
    const ToneCurveRecord* curveRecords() const { return m_records; }
    // Copies the four records byte for byte; the tone curves are not
    // touched.
    void setCurveRecords(const ToneCurveRecord records[kCurveCount]);
    // Sets tone curve red, green or blue for channel 1, 2 or 3, luminance
    // for any other channel, from the record (a record that is not a point
    // list changes nothing).
    void setCurveFromRecord(int32_t channel, const ToneCurveRecord& record);

    // The cached preview (rendered, or read from the file); null when none.
    const XpPixmapBgra* preview() const { return m_preview.get(); }
    void setPreview(std::unique_ptr<XpPixmapBgra> preview) { m_preview = std::move(preview); }
    void releasePreview() { m_preview.reset(); }
    // The cached preview, or one rendered now by the owner (reduced: fitted
    // into 640 x 480; full: the display size), which is then cached. Null
    // when there is none and it cannot be rendered.
    const XpPixmapBgra* halfPreview() { return renderedPreview(true); }
    const XpPixmapBgra* fullPreview() { return renderedPreview(false); }
    // The preview stored with the version: a cached preview of at most 640
    // pixels wide or 480 high is dropped first, then fullPreview.
    const XpPixmapBgra* displayPreview();

    // When the version was created and last changed, in the EXIF form
    // "%04d:%02d:%02d %02d:%02d:%02d"; empty in a fresh version.
    const XpString& firstDate() const { return m_firstDate; }
    const XpString& secondDate() const { return m_secondDate; }
    void setDates(const XpString& first, const XpString& second)
    {
        m_firstDate = first;
        m_secondDate = second;
    }
    void setFirstDate(const XpString& date) { m_firstDate = date; }
    void setSecondDate(const XpString& date) { m_secondDate = date; }

    // The opened file the version belongs to, whose engine renders its
    // previews (not owned); null for a version made on its own.
    RawImageFile* file() const { return m_file; }
    void setFile(RawImageFile* file) { m_file = file; }

private:
    friend class RawVersionList;
    const XpPixmapBgra* renderedPreview(bool reduced);

    int32_t m_key = 0;
    UserAdjuster m_adjuster;
    ToneCurveRecord m_records[kCurveCount];
    XpToneCurve m_curves[kCurveCount];
    std::unique_ptr<XpPixmapBgra> m_preview;
    XpString m_firstDate;
    XpString m_secondDate;
    RawImageFile* m_file = nullptr;
};

// The versions of a file in the file's order, one of them current. Codes:
// 0 success, 2 bad index or absent key, 3 refused, 4 out of memory or no
// preview; importAll and writeToFile add the file codes named there.
class RawVersionList {
public:
    // Called after each version written with a progress figure; answering
    // true cancels.
    using Progress = std::function<bool(int32_t)>;

    // An empty list of no file.
    RawVersionList() = default;
    // An empty list of the opened file `owner` at `path`.
    RawVersionList(RawImageFile* owner, const XpString& path) : m_owner(owner), m_path(path) {}
    ~RawVersionList();
    RawVersionList(const RawVersionList&) = delete;
    RawVersionList& operator=(const RawVersionList&) = delete;

    // Destroys every version.
    void clear();

    RawImageFile* owner() const { return m_owner; }
    const XpString& path() const { return m_path; }

    int32_t count() const { return static_cast<int32_t>(m_versions.size()); }
    // The version at position i; null outside the list.
    RawVersion* at(int32_t i) const;
    // The position of the version with the key; -1 when none has it.
    int32_t indexOf(int32_t key) const;
    // The version with the key; null when none has it.
    RawVersion* findByKey(int32_t key) const;
    // The key the next added version gets: one more than the largest key,
    // 0 for an empty list.
    int32_t nextKey() const;

    // The current version: the one with the current key, or the first
    // version while no version has that key; null for an empty list.
    RawVersion* current() const;
    int32_t currentIndex() const;
    // The current version's key; -1 for an empty list.
    int32_t currentKey() const;
    // The key stored as current, whether or not a version has it (0 in a
    // new list).
    int32_t storedCurrentKey() const { return m_currentKey; }
    // 0, or 2 for an index outside the list / a key no version has.
    int32_t setCurrentIndex(int32_t i);
    int32_t setCurrentKey(int32_t key);

    // Appends a version as it is (the list owns it) and answers its
    // position; -1 for null.
    int32_t add(std::unique_ptr<RawVersion> version);
    // Appends a new version with the next key: the settings, the curves and
    // both dates; no preview. 0, or 4 when memory runs out.
    int32_t add(const UserAdjuster& adjuster, const XpToneCurve curves[RawVersion::kCurveCount],
                const XpDateTime& first, const XpDateTime& second);
    // Appends a new version with the next key: first date now, second date
    // empty, the settings, the records (copied as they are, when given) and
    // the tone curves (when given). renderNow renders its full preview first;
    // 4 (nothing appended) when that fails or memory runs out.
    int32_t addCopy(const UserAdjuster& adjuster, const ToneCurveRecord* records, const XpToneCurve* curves,
                    bool renderNow);
    // Appends a copy of version i (settings, records, curves) dated now,
    // with version i's second date; withPreview also copies its full
    // preview (rendered when missing; without one the copy keeps an empty
    // second date). 2 for a bad index, 4 when memory runs out.
    int32_t duplicate(int32_t i, bool withPreview);
    int32_t duplicateByKey(int32_t key);
    // duplicate(i, true) of a version of another list, appended here.
    int32_t copyFrom(const RawVersionList& other, int32_t i);

    // Deletes version i: 0; 2 for a bad index, 3 for the first version or
    // the current one.
    int32_t remove(int32_t i);
    int32_t removeByKey(int32_t key);

    // The current version takes the settings, the curves and both dates.
    // 0; 2 for an empty list.
    int32_t updateCurrent(const UserAdjuster& adjuster, const XpToneCurve curves[RawVersion::kCurveCount],
                          const XpDateTime& first, const XpDateTime& second);
    // Renders version i's full preview when it has none (which leaves the
    // owner's tile document developed with its settings), then drops the
    // preview. A bad index does nothing.
    void releasePreview(int32_t i);

    // With a source list: appends a copy of each of its versions (dates
    // kept) and makes `key` current; the first failure is the answer.
    // Without: reads the versions stored in the file at path(): 5 when it
    // cannot be opened, 6 when its tags cannot be read. A file without
    // versions gets two made from the owner's as-shot settings: key 0 dated
    // by its DateTimeOriginal (else now) and a copy, key 1, dated now, which
    // becomes current; createdFromAsShot is then set. A version whose
    // preview cannot be decoded is kept without a preview (one is rendered
    // when needed); a version IFD that cannot be read is left out.
    int32_t importAll(const RawVersionList* source, int32_t key);

    // The versions IFD as a new tag model (its IFD0), or null when a
    // version has no preview that can be made or memory runs out. After
    // each version `progress` (when given) gets from + (to - from) x done /
    // count; a cancel stops the building and sets *cancelled.
    std::unique_ptr<XpTiffTagManager> buildTagManager(const Progress& progress, int32_t from, int32_t to,
                                                      bool* cancelled = nullptr);
    // Stores the list in the file at path() (see above), through a copy
    // that replaces the file (XpFileReplacement), or, when inPlace is
    // given (the same file, open for writing, e.g. a temporary file of the
    // caller's own), in that stream itself. 0; -1 when the progress cancels
    // (the file is untouched); 1 without the private data IFD or its 29249
    // entry; 4 when the tree cannot be built; 5 when the file cannot be
    // opened or the copy cannot be written or renamed (lastFileError holds
    // the file's code); 6 when its tags cannot be read.
    int32_t writeToFile(const Progress& progress, int32_t from, int32_t to, XpAbstractFile* inPlace = nullptr);
    // The file-family code of the last failed write of writeToFile (0 when
    // it wrote).
    XpResult lastFileError() const { return m_lastFileError; }

    // Set when the file had no stored versions and importAll made them from
    // the as-shot settings.
    bool createdFromAsShot() const { return m_createdFromAsShot; }
    void setCreatedFromAsShot(bool created) { m_createdFromAsShot = created; }

private:
    int32_t copyFrom(const RawVersionList& other, int32_t i, bool withPreview);
    int32_t importFromFile();
    int32_t synthesize(const XpTiffTagManager& tags);

    std::vector<std::unique_ptr<RawVersion>> m_versions;
    int32_t m_currentKey = 0;
    RawImageFile* m_owner = nullptr;
    XpString m_path;
    XpResult m_lastFileError = 0;
    bool m_createdFromAsShot = false;
};

// The settings and curves of one version IFD of the tree, as importAll
// reads them (absent or mistyped settings 0, at most ten points a curve).
void readVersionIfd(const XpTiffTagIFD& ifd, UserAdjuster& adjuster, ToneCurveRecord records[4]);

// Opens the file at `path` for reading and reads its tag structure: 0; 5
// when it cannot be opened, 6 when its tags cannot be read (the file is
// then closed again).
int32_t openStoredTags(const XpString& path, XpFile& file, XpTiffTagManager& tags);

// The text of an ASCII tag; empty when the IFD or the tag is missing or
// the tag is of another type.
XpString storedAsciiText(const XpTiffTagIFD* ifd, uint16_t tag);

// The index of the current version stored in the versions IFD, and the
// number of version IFDs; -1 and 0 when the file has no versions. The
// current index is -1 too when it is not less than the count.
struct StoredVersions {
    int32_t count = 0;
    int32_t current = -1;
};
StoredVersions storedVersionsOf(const XpTiffTagManager& tags);

// The file offset and length of version i's JPEG preview; false when the
// version IFD or its tags are missing or point outside `fileSize`.
bool storedVersionJpeg(const XpTiffTagManager& tags, int32_t i, uint64_t fileSize, uint64_t& offset,
                       uint64_t& length);

} // namespace vize_moriva
