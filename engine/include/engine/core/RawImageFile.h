#pragma once
// RawImageFile: one RAW file (.QMT, .QM2, .VZK) opened for the engine, and
// the versions of development settings stored in it.
//
// The object is created empty and closed; opening (the engine's bridge,
// imaging/XpRawEngine.h) reads the file into the engine's own structures
// (parser, raw tile document, current development settings, supported
// colour modes, version stack), and closing releases everything read. The
// framework's RAW document owns one, made on first use and kept until the
// document dies.
//
// What the documents read of an opened file is reached through the virtual
// operations below. This class answers them for a closed file (no versions,
// no sizes, no colour modes); the engine's file, and the stand-ins of tests,
// answer them for what they opened. Nothing here is locked: the document's
// reader fills its document from the file under the document's exclusive
// lock, and later readers of the file hold the document's lock too.
//
// RawVersion and RawVersionList are the version stack as the file holds it:
// plain records that the engine fills on opening and writes back on saving.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpString.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpToneCurve.h"
#include "records/UserAdjuster.h"

namespace vize_moriva {

class RawImageFile;

// One stored version of development settings.
class RawVersion {
public:
    static constexpr int32_t kCurveCount = 4; // red, green, blue, luminance

    // Key 0, default adjuster, identity curves, no preview, empty dates, no
    // file.
    RawVersion();
    ~RawVersion();
    RawVersion(const RawVersion&) = delete;
    RawVersion& operator=(const RawVersion&) = delete;

    // The version's key in the file.
    int32_t key() const { return m_key; }
    void setKey(int32_t key) { m_key = key; }

    // A copy of its adjustment record.
    UserAdjuster getAdjuster() const { return m_adjuster; }
    void setAdjuster(const UserAdjuster& adjuster) { m_adjuster = adjuster; }

    // Curve 0 to 3; curves outside that range are the identity.
    XpToneCurve getToneCurve(int32_t index) const;
    void setToneCurve(int32_t index, const XpToneCurve& curve);

    // The preview stored with the version (half the file's preview size),
    // or null.
    const XpPixmapBgra* halfPreview() const { return m_halfPreview.get(); }
    void setHalfPreview(std::unique_ptr<XpPixmapBgra> preview) { m_halfPreview = std::move(preview); }

    // When the version was created and last changed, as the file stores
    // them: "%04d:%02d:%02d %02d:%02d:%02d".
    const XpString& firstDate() const { return m_firstDate; }
    const XpString& secondDate() const { return m_secondDate; }
    void setDates(const XpString& first, const XpString& second)
    {
        m_firstDate = first;
        m_secondDate = second;
    }

    // The opened file the version belongs to (not owned); null for a
    // version made on its own.
    RawImageFile* file() const { return m_file; }
    void setFile(RawImageFile* file) { m_file = file; }

private:
    int32_t m_key = 0;
    UserAdjuster m_adjuster;
    XpToneCurve m_curves[kCurveCount];
    std::unique_ptr<XpPixmapBgra> m_halfPreview;
    XpString m_firstDate;
    XpString m_secondDate;
    RawImageFile* m_file = nullptr;
};

// The versions of a file in the file's order, one of them current.
class RawVersionList {
public:
    RawVersionList() = default;
    ~RawVersionList();
    RawVersionList(const RawVersionList&) = delete;
    RawVersionList& operator=(const RawVersionList&) = delete;

    int32_t count() const { return static_cast<int32_t>(m_versions.size()); }
    // The version at position i; null outside the list.
    RawVersion* at(int32_t i) const;
    // The current version; null for an empty list.
    RawVersion* current() const { return at(m_currentIndex); }
    int32_t currentIndex() const { return m_currentIndex; }
    // The current version's key; -1 for an empty list.
    int32_t currentKey() const;
    // 0, or 2 for an index outside the list.
    int32_t setCurrentIndex(int32_t i);
    // The first version with the key; null when none has it.
    RawVersion* findByKey(int32_t key) const;

    // Appends a version (the list owns it) and answers its position; -1 for
    // null.
    int32_t add(std::unique_ptr<RawVersion> version);
    // Deletes version i: 0; 2 for an index outside the list, 3 for the
    // first version (the as-shot one) or the current one.
    int32_t remove(int32_t i);

    // Set when the file had no stored versions and the list was made from
    // the as-shot settings: an as-shot version (key 0) and a working copy
    // (key 1), the copy current.
    bool createdFromAsShot() const { return m_createdFromAsShot; }
    void setCreatedFromAsShot(bool created) { m_createdFromAsShot = created; }

private:
    std::vector<std::unique_ptr<RawVersion>> m_versions;
    int32_t m_currentIndex = 0;
    bool m_createdFromAsShot = false;
};

class RawImageFile {
public:
    // Open options: where the first development settings come from.
    static constexpr int32_t kSettingsFromCamera = 1;
    static constexpr int32_t kSettingsFromFile = 2;

    // An empty, closed file.
    RawImageFile();
    // Closes the file.
    virtual ~RawImageFile();
    RawImageFile(const RawImageFile&) = delete;
    RawImageFile& operator=(const RawImageFile&) = delete;

    // Releases everything read; always 0.
    virtual int32_t close();

    // Set before opening: kSettingsFromCamera or kSettingsFromFile, and
    // whether developed tiles are kept in memory.
    void setOpenOptions(int32_t settingsSource, bool useMemoryCache)
    {
        m_settingsSource = settingsSource;
        m_useMemoryCache = useMemoryCache;
    }
    int32_t settingsSource() const { return m_settingsSource; }
    bool useMemoryCache() const { return m_useMemoryCache; }

    // --- What an opened file tells (a closed one answers nothing) ---

    // The versions stored in the file; null when it has none.
    virtual RawVersionList* versions() { return nullptr; }
    // Full size of the RAW image.
    virtual int32_t width() const { return 0; }
    virtual int32_t height() const { return 0; }
    // The preview level (about a fifth of the full size) and the small
    // level (about a fifteenth), both even.
    virtual int32_t previewWidth() const { return 0; }
    virtual int32_t previewHeight() const { return 0; }
    virtual int32_t smallWidth() const { return 0; }
    virtual int32_t smallHeight() const { return 0; }
    // The usable image area in full-size coordinates.
    virtual XpRect areaRect() const { return XpRect(); }
    // The colour code of the file: 1 Adobe RGB, 3 wide gamut, others sRGB.
    virtual int32_t colorSpaceCode() const { return 0; }
    // The file's orientation as quarter turns counter-clockwise (tag 274:
    // 3 gives 2, 6 gives 3, 8 gives 1, others 0).
    virtual int32_t rotation() const { return 0; }
    // The colour modes the file's parser supports, in its order.
    virtual std::vector<int32_t> colorModes() const { return {}; }
    int32_t colorModeCount() const { return static_cast<int32_t>(colorModes().size()); }
    bool supportsColorMode(int32_t mode) const;

private:
    int32_t m_settingsSource = kSettingsFromFile;
    bool m_useMemoryCache = true;
};

} // namespace vize_moriva
