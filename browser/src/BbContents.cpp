/*
 * Holds what the browser knows of one item: its name and place in the tree, the facts read from
 * its file and tags, its versions and its pictures. One lock per record guards all of this and
 * must be recursive, since many methods call others while holding it. Texts for display are
 * derived on first request and kept until the value is set again. Pictures are referred to weakly
 * and handed to a pixmap keeper, so each getter must expect them to have gone. Version entries
 * must exist before thumbnails or states can be stored, and the setters look them up when they are
 * lacking.
 */
#include "browser/BbContents.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "base/XpFileOperation.h"
#include "browser/BbApplication.h"
#include "browser/BbDatabaseAccessor.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/ExifValueReader.h"
#include "browser/XfApplication.h"
#include "engine/core/RawVersionPreviewList.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagManager.h"

namespace browser {

namespace {

// The number of a tag that is present and finite: a NaN or an infinity
// from a FLOAT or DOUBLE tag counts as a missing tag.
bool finiteTag(const ExifValueReader& reader, uint16_t tag, double* value)
{
    // The value is written before it is tested, so callers may use it only when the answer is
    // true.
    if (!reader.findTag(tag))
        return false;
    *value = reader.getDouble(tag);
    return std::isfinite(*value);
}

// A number read from a tag, truncated as the threads do; false when the tag
// is missing or not finite.
bool truncatedTag(const ExifValueReader& reader, uint16_t tag, int32_t* value)
{
    double number = 0.0;
    if (!finiteTag(reader, tag, &number))
        return false;
    // Converting a double outside the range of int32_t is undefined in C++, so such numbers are
    // clamped first: 3000000000.0 becomes INT32_MAX, while 2.9 becomes 2 and -2.9 becomes -2. On a
    // false return the target keeps its earlier value, which setTags relies on.
    if (number >= 2147483647.0)
        *value = INT32_MAX;
    else if (number <= -2147483648.0)
        *value = INT32_MIN;
    else
        *value = static_cast<int32_t>(number);
    return true;
}

// The tags of the ten-integer block, in its order.
constexpr uint16_t kBlockTags[10] = {37383, 37384, 41987, 41990, 41992, 41993, 41994, 0xB021, 0xB025, 0xB026};

} // namespace

namespace {

// Picture keys of the records made in this run; after two billion records
// the numbers come round again, long after the first ones are gone.
int32_t NextPictureKey()
{
    // Relaxed order is enough, as the counter only has to hand out different numbers and protects
    // no other data. The mask keeps the key non-negative: after 0x7FFFFFFF the next result is 0.
    static std::atomic<uint32_t> s_next{0};
    return static_cast<int32_t>(s_next.fetch_add(1, std::memory_order_relaxed) & 0x7FFFFFFFu);
}

} // namespace

BbContents::BbContents(const XpString& name, const XpSharedPtr<BbContents>& parent)
    : m_name(name), m_pictureKey(NextPictureKey())
{
    // The parent must be in place first, because the key is built from the names of the ancestors.
    setIn(m_parent, parent);
    rebuildKey();
}

BbContents::BbContents(const XpString& name, const XpSharedPtr<BbContents>& parent, const XpString& mainPath)
    : BbContents(name, parent)
{
    m_facts.path = mainPath;
}

BbContents::~BbContents() = default;

// --- Identity ---------------------------------------------------------------------

void BbContents::rebuildKey()
{
    // Apart from construction, the caller holds m_lock. The walk below takes the lock of each
    // ancestor in turn while this one is held, so locks are taken from child to parent; code that
    // holds a parent's lock and asks for a child's would reverse that order.
    XpSharedPtr<BbContents> ancestor = lockedIn(m_parent);
    if (!ancestor) {
        m_key = BbContentsKey(m_name);
        return;
    }
    // Names are put in at the front while climbing, so the path reads from the root down: for c
    // below b below a it grows from {c} to {b, c} to {a, b, c}.
    std::vector<XpString> paths{m_name};
    for (; ancestor; ancestor = ancestor->getParent())
        paths.insert(paths.begin(), ancestor->getName());
    m_key = BbContentsKey(std::move(paths));
}

void BbContents::setName(const XpString& name)
{
    XpSingleLock guard(&m_lock);
    m_name = name;
    rebuildKey();
}

XpString BbContents::getName() const
{
    XpSingleLock guard(&m_lock);
    return m_name;
}

BbContentsKey BbContents::getLocation() const
{
    XpSingleLock guard(&m_lock);
    return m_key;
}

XpSharedPtr<BbContents> BbContents::getParent() const
{
    XpSingleLock guard(&m_lock);
    return lockedIn(m_parent);
}

void BbContents::setParent(const XpSharedPtr<BbContents>& parent)
{
    XpSingleLock guard(&m_lock);
    setIn(m_parent, parent);
    rebuildKey();
}

XpSharedPtr<BbContents> BbContents::getSelf() const
{
    // A record cannot make a shared pointer to itself from this, so it asks its parent for the
    // child of its name. A record without a parent gets null. Neither lock is held while the
    // parent searches.
    const XpSharedPtr<BbContents> parent = getParent();
    return parent ? parent->findChild(getName()) : XpSharedPtr<BbContents>();
}

XpSharedPtr<BbContents> BbContents::findChild(const XpString&) const
{
    // This class itself has no children: look-ups here answer null, and adding, removing or
    // replacing is refused with BB_E_NOT_SUPPORTED.
    return XpSharedPtr<BbContents>();
}

XpSharedPtr<BbContentsVector> BbContents::getChildren() const
{
    return XpSharedPtr<BbContentsVector>();
}

XpResult BbContents::addChild(XpSharedPtr<BbContents>)
{
    return BB_E_NOT_SUPPORTED;
}

XpResult BbContents::removeChild(XpSharedPtr<BbContents>)
{
    return BB_E_NOT_SUPPORTED;
}

XpResult BbContents::replaceChild(XpSharedPtr<BbContents>)
{
    return BB_E_NOT_SUPPORTED;
}

int32_t BbContents::getId() const
{
    XpSingleLock guard(&m_lock);
    return m_id;
}

void BbContents::setId(int32_t id)
{
    XpSingleLock guard(&m_lock);
    m_id = id;
}

// --- Paths and types ----------------------------------------------------------------

XpString BbContents::getPathAt(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    // Index 0 is the main file and the side files follow from 1, so index 2 reads sideFiles[1]. An
    // index outside that range gives an empty path here and is ignored by the setters.
    if (index == 0)
        return m_facts.path;
    return index > 0 && index <= static_cast<int32_t>(m_facts.sideFiles.size()) ? m_facts.sideFiles[index - 1].path
                                                                                 : XpString();
}

void BbContents::setPathAt(const XpString& path, int32_t index)
{
    XpSingleLock guard(&m_lock);
    if (index == 0)
        m_facts.path = path;
    else if (index > 0 && index <= static_cast<int32_t>(m_facts.sideFiles.size()))
        m_facts.sideFiles[index - 1].path = path;
}

int32_t BbContents::getFileTypeAt(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    if (index == 0)
        return m_facts.fileType;
    return index > 0 && index <= static_cast<int32_t>(m_facts.sideFiles.size()) ? m_facts.sideFiles[index - 1].fileType
                                                                                 : 0;
}

void BbContents::setFileTypeAt(int32_t type, int32_t index)
{
    XpSingleLock guard(&m_lock);
    if (index == 0)
        m_facts.fileType = type;
    else if (index > 0 && index <= static_cast<int32_t>(m_facts.sideFiles.size()))
        m_facts.sideFiles[index - 1].fileType = type;
}

void BbContents::setPathAndTypeAt(const XpString& path, int32_t type, int32_t index)
{
    // Held across both calls, so no reader sees the new path with the old type. The calls take the
    // same lock again.
    XpSingleLock guard(&m_lock);
    setPathAt(path, index);
    setFileTypeAt(type, index);
}

int32_t BbContents::getPathCount() const
{
    XpSingleLock guard(&m_lock);
    // The main file is counted even if its path is empty, so the result is at least 1 and valid
    // indexes run up to the count less one.
    return static_cast<int32_t>(m_facts.sideFiles.size()) + 1;
}

void BbContents::addPath(const XpString& path, int32_t type)
{
    XpSingleLock guard(&m_lock);
    // The new file gets the index that getPathCount returned before the call.
    m_facts.sideFiles.push_back(Facts::SideFile{path, type});
}

XpString BbContents::getDisplayName() const
{
    XpSingleLock guard(&m_lock);
    // Derived from the main path on first request and stored. Setting an empty name makes the next
    // call derive it again.
    if (m_facts.displayName.IsEmpty())
        m_facts.displayName = XpFileOperation::GetLastComponent(m_facts.path);
    return m_facts.displayName;
}

void BbContents::setDisplayName(const XpString& name)
{
    write(&Facts::displayName, name);
}

// --- Plain fields -----------------------------------------------------------------------

int64_t BbContents::getFileSize() const
{
    return read(&Facts::fileSize);
}

void BbContents::setFileSize(uint32_t low, uint32_t high)
{
    XpSingleLock guard(&m_lock);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // With high 1 and low 5 the size is 4294967301.
    m_facts.fileSize = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

XpDateTime BbContents::getCreationDate() const
{
    return read(&Facts::creationDate);
}

void BbContents::setCreationDate(const XpDateTime& date)
{
    write(&Facts::creationDate, date);
}

XpDateTime BbContents::getModificationDate() const
{
    return read(&Facts::modificationDate);
}

void BbContents::setModificationDate(const XpDateTime& date)
{
    write(&Facts::modificationDate, date);
}

XpDateTime BbContents::getDateTimeOriginal() const
{
    return read(&Facts::shootingDate);
}

void BbContents::setDateTimeOriginal(const XpDateTime& date)
{
    XpSingleLock guard(&m_lock);
    m_facts.shootingDate = date;
    // Date and flag change under one lock. The flag tells whether the date was only borrowed from
    // the file, so each of the two setters has to write it.
    m_facts.shootingDateOfFile = false;
}

void BbContents::setDateTimeOriginalOfFile(const XpDateTime& created)
{
    XpSingleLock guard(&m_lock);
    m_facts.shootingDate = created;
    m_facts.shootingDateOfFile = true;
}

bool BbContents::isDateTimeOriginalOfFile() const
{
    return read(&Facts::shootingDateOfFile);
}

XpString BbContents::getCameraMake() const
{
    return read(&Facts::cameraMake);
}

void BbContents::setCameraMake(const XpString& make)
{
    write(&Facts::cameraMake, make);
}

XpString BbContents::getCameraModel() const
{
    return read(&Facts::cameraModel);
}

void BbContents::setCameraModel(const XpString& model)
{
    write(&Facts::cameraModel, model);
}

double BbContents::getFocalLength() const
{
    return read(&Facts::focalLength);
}

XpString BbContents::getFocalLengthText() const
{
    XpSingleLock guard(&m_lock);
    // A negative focal length means unknown and leaves the text empty. Otherwise the text is
    // formatted once and reused.
    if (m_facts.focalLengthText.IsEmpty() && m_facts.focalLength >= 0.0)
        m_facts.focalLengthText = formatFocalLength(m_facts.focalLength);
    return m_facts.focalLengthText;
}

void BbContents::setFocalLength(double millimetres)
{
    XpSingleLock guard(&m_lock);
    m_facts.focalLength = millimetres;
    // The stored text belongs to the old value; without this the getter would go on returning it.
    // The other setters with a derived text do the same.
    m_facts.focalLengthText.Empty();
}

double BbContents::getExposureTime() const
{
    XpSingleLock guard(&m_lock);
    // Answers -1 for an unknown time and avoids a division by zero. A stored 1 over 200 gives
    // 0.005.
    if (m_facts.exposureNumerator < 0 || m_facts.exposureDenominator <= 0)
        return -1.0;
    return static_cast<double>(m_facts.exposureNumerator) / m_facts.exposureDenominator;
}

void BbContents::getExposureFraction(int32_t* numerator, int32_t* denominator) const
{
    // Both parts are read under one lock so that they belong together. They are handed out as
    // stored, negative when unknown, and either pointer may be null.
    XpSingleLock guard(&m_lock);
    if (numerator)
        *numerator = m_facts.exposureNumerator;
    if (denominator)
        *denominator = m_facts.exposureDenominator;
}

XpString BbContents::getExposureTimeText() const
{
    XpSingleLock guard(&m_lock);
    // The denominator decides here: the pair -1, -1 that setTags stores for an unusable tag leaves
    // the text empty.
    if (m_facts.exposureTimeText.IsEmpty() && m_facts.exposureDenominator >= 0)
        m_facts.exposureTimeText = formatExposureTime(m_facts.exposureNumerator, m_facts.exposureDenominator);
    return m_facts.exposureTimeText;
}

void BbContents::setExposureTime(int32_t numerator, int32_t denominator)
{
    XpSingleLock guard(&m_lock);
    m_facts.exposureNumerator = numerator;
    m_facts.exposureDenominator = denominator;
    m_facts.exposureTimeText.Empty();
}

double BbContents::getFNumber() const
{
    return read(&Facts::fNumber);
}

XpString BbContents::getFNumberText() const
{
    XpSingleLock guard(&m_lock);
    if (m_facts.fNumberText.IsEmpty() && m_facts.fNumber >= 0.0)
        m_facts.fNumberText = formatFNumber(m_facts.fNumber);
    return m_facts.fNumberText;
}

void BbContents::setFNumber(double value)
{
    XpSingleLock guard(&m_lock);
    m_facts.fNumber = value;
    m_facts.fNumberText.Empty();
}

int32_t BbContents::getIsoSpeed() const
{
    return read(&Facts::isoSpeed);
}

void BbContents::setIsoSpeed(int32_t iso)
{
    write(&Facts::isoSpeed, iso);
}

int32_t BbContents::getFlash() const
{
    return read(&Facts::flash);
}

void BbContents::setFlash(int32_t flash)
{
    write(&Facts::flash, flash);
}

XpGeoPosition BbContents::getGeoPosition() const
{
    return read(&Facts::position);
}

void BbContents::setGeoPosition(const XpGeoPosition& position)
{
    write(&Facts::position, position);
}

int32_t BbContents::getRating() const
{
    return read(&Facts::rating);
}

void BbContents::setRating(int32_t rating)
{
    write(&Facts::rating, rating);
}

bool BbContents::getImageSize(int32_t* width, int32_t* height) const
{
    XpSingleLock guard(&m_lock);
    // Both sides must be at least 1. Otherwise the outputs are left as they were, so callers must
    // test the result before using them.
    if (m_facts.width < 1 || m_facts.height < 1)
        return false;
    if (width)
        *width = m_facts.width;
    if (height)
        *height = m_facts.height;
    return true;
}

void BbContents::setImageSize(int32_t width, int32_t height)
{
    XpSingleLock guard(&m_lock);
    m_facts.width = width;
    m_facts.height = height;
}

int32_t BbContents::getColorSpace() const
{
    return read(&Facts::colorSpace);
}

void BbContents::setColorSpace(int32_t value)
{
    write(&Facts::colorSpace, value);
}

int32_t BbContents::getExposureProgram() const
{
    return read(&Facts::exposureProgram);
}

void BbContents::setExposureProgram(int32_t value)
{
    write(&Facts::exposureProgram, value);
}

double BbContents::getExposureBias() const
{
    return read(&Facts::exposureBias);
}

void BbContents::setExposureBias(double value)
{
    write(&Facts::exposureBias, value);
}

double BbContents::getMaxAperture() const
{
    return read(&Facts::maxAperture);
}

XpString BbContents::getMaxApertureText() const
{
    XpSingleLock guard(&m_lock);
    if (m_facts.maxApertureText.IsEmpty() && m_facts.maxAperture >= 0.0)
        m_facts.maxApertureText = formatFNumber(m_facts.maxAperture);
    return m_facts.maxApertureText;
}

void BbContents::setMaxAperture(double value)
{
    XpSingleLock guard(&m_lock);
    m_facts.maxAperture = value;
    m_facts.maxApertureText.Empty();
}

int32_t BbContents::blockValue(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    // The index is not checked: callers must pass 0 to 9, the position of the tag in kBlockTags.
    return m_facts.block[index];
}

void BbContents::setBlockValue(int32_t index, int32_t value)
{
    XpSingleLock guard(&m_lock);
    m_facts.block[index] = value;
}

XpString BbContents::getMakerTextB027() const
{
    return read(&Facts::makerTextB027);
}

void BbContents::setMakerTextB027(const XpString& text)
{
    write(&Facts::makerTextB027, text);
}

int32_t BbContents::getMakerValueB029() const
{
    return read(&Facts::makerValueB029);
}

void BbContents::setMakerValueB029(int32_t value)
{
    write(&Facts::makerValueB029, value);
}

// --- Tags -------------------------------------------------------------------------------

void BbContents::setTags(const XpSharedPtr<XpTiffTagManager>& tags)
{
    // Tags only add to or replace what is known: a missing tag leaves its field alone, so values
    // set earlier from another source survive.
    if (!tags)
        return;
    const ExifValueReader reader(tags);
    const auto found = [&](uint16_t tag) { return reader.findTag(tag); };
    const auto text = [&](uint16_t tag) {
        const XpTiffTagDataBase* value = found(tag);
        return value && value->GetCount() != 0 ? value->GetElementText(0) : XpString();
    };

    // Held to the end, so that readers see the tags applied as a whole. The setters called below
    // take it again.
    XpSingleLock guard(&m_lock);
    if (found(36867)) {
        XpDateTime date;
        // A date that does not parse or is not valid leaves the earlier date and its flag in
        // place, including one borrowed from the file.
        if (date.Parse(text(36867)) && date.IsValid()) {
            m_facts.shootingDate = date;
            m_facts.shootingDateOfFile = false;
        }
    }
    // A tag that is present but has no elements clears the text, unlike a missing tag.
    if (found(271))
        m_facts.cameraMake = text(271);
    if (found(272))
        m_facts.cameraModel = text(272);
    double number = 0.0;
    // Goes through the setter rather than the field, because the derived text must be dropped too.
    // Fields without such a text are written directly further down.
    if (finiteTag(reader, 37386, &number))
        setFocalLength(number);
    // Unlike the other numbers, an exposure tag that is present but unusable resets the field to
    // unknown instead of keeping the old value.
    if (const XpTiffTagDataBase* exposure = found(33434)) {
        uint32_t numerator = 0;
        uint32_t denominator = 0;
        const auto* rational = exposure->GetType() == XP_TIFF_TYPE_RATIONAL && exposure->GetCount() != 0
                                   ? static_cast<const XpTiffTagData<XpTiffTagTypeRational>*>(exposure)
                                   : nullptr;
        // A tag of another type or without elements leaves the denominator at 0 and so ends in the
        // unknown case below.
        if (rational) {
            numerator = (*rational)[0].numerator;
            denominator = (*rational)[0].denominator;
        }
        // The tag's parts are unsigned, and one above INT32_MAX would not fit the signed fields,
        // where negative means unknown. The fraction is not reduced: 10 over 2000 is stored as it
        // stands.
        if (denominator != 0 && numerator <= INT32_MAX && denominator <= INT32_MAX)
            setExposureTime(static_cast<int32_t>(numerator), static_cast<int32_t>(denominator));
        else
            setExposureTime(-1, -1);
    }
    if (finiteTag(reader, 33437, &number))
        setFNumber(number);
    truncatedTag(reader, 34855, &m_facts.isoSpeed);
    truncatedTag(reader, 37385, &m_facts.flash);
    truncatedTag(reader, 40961, &m_facts.colorSpace);
    truncatedTag(reader, 34850, &m_facts.exposureProgram);
    if (finiteTag(reader, 37380, &number))
        m_facts.exposureBias = number;
    if (finiteTag(reader, 37381, &number))
        setMaxAperture(number);
    for (int32_t i = 0; i < 10; ++i)
        truncatedTag(reader, kBlockTags[i], &m_facts.block[i]);
    truncatedTag(reader, 0xB029, &m_facts.makerValueB029);
    if (found(0xB027))
        m_facts.makerTextB027 = text(0xB027);
    XpGeoPosition position;
    // Read into a local first, so that a position that is missing or not valid cannot overwrite
    // the stored one.
    if (tags->GetGeoPosition(position) && position.IsValid())
        m_facts.position = position;
}

// --- Versions ---------------------------------------------------------------------------

int32_t BbContents::getVersionCount() const
{
    return read(&Facts::versionCount);
}

void BbContents::setVersionCount(int32_t count)
{
    XpSingleLock guard(&m_lock);
    // Only the upper end is limited in the stored count. A negative count is kept as it is but
    // gives no entries: -1 stores -1 and leaves the list empty.
    count = std::min(count, kBbMaxVersions);
    m_facts.versionCount = count;
    // Entries below the new count keep their thumbnail and state, and those beyond it are dropped.
    // The current version is not adjusted; entryAt checks it on each use.
    m_versionImages.resize(static_cast<size_t>(std::max(count, 0)));
}

int32_t BbContents::getCurrentVersion() const
{
    XpSingleLock guard(&m_lock);
    return m_currentVersion;
}

void BbContents::setCurrentVersion(int32_t index)
{
    XpSingleLock guard(&m_lock);
    m_currentVersion = index;
}

XpSharedPtr<vize_moriva::RawVersionPreviewList> BbContents::getVersionPreviews() const
{
    XpSingleLock guard(&m_lock);
    return heldIn(m_versionPreviews);
}

void BbContents::setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList> previews, bool fromFile)
{
    std::optional<XpSharedPtr<vize_moriva::RawVersionPreviewList>> old;
    {
        XpSingleLock guard(&m_lock);
        old.swap(m_versionPreviews);
        // Remembers that the file was read and held no versions. The empty list is still kept, so
        // getVersionPreviews returns it while hasVersionStack answers false.
        m_noStoredVersions = fromFile && previews && previews->count() == 0;
        setIn(m_versionPreviews, previews);
    }
    // The old list goes outside the lock, when no reader holds it any more.
}

bool BbContents::hasVersionStack() const
{
    XpSingleLock guard(&m_lock);
    return m_versionPreviews && !m_noStoredVersions;
}

bool BbContents::hasVersionEntries() const
{
    XpSingleLock guard(&m_lock);
    return !m_versionImages.empty();
}

int32_t BbContents::resolvedIndex(int32_t index) const
{
    // Any negative index stands for the current version: with version 2 current, -1 gives 2. The
    // current version may itself be negative, so the result still needs a range check.
    return index < 0 ? m_currentVersion : index;
}

BbContents::VersionImage* BbContents::entryAt(int32_t index) const
{
    // The caller must hold m_lock for as long as it uses the returned pointer, since a change of
    // the version count may move or drop the entries.
    index = resolvedIndex(index);
    if (index < 0 || index >= static_cast<int32_t>(m_versionImages.size()))
        return nullptr;
    return &m_versionImages[static_cast<size_t>(index)];
}

// --- Images -----------------------------------------------------------------------------

XpSharedPtr<XpPixmapBase> BbContents::getThumbnail(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    VersionImage* entry = entryAt(index);
    if (!entry)
        return XpSharedPtr<XpPixmapBase>();
    // The entry does not keep the picture alive, so it may have been freed since it was set.
    XpSharedPtr<XpPixmapBase> pixmap = entry->thumbnail.lock();
    if (pixmap) {
        // Tells the keeper that this picture is in use. The key needs the resolved index, as
        // setThumbnail filed the picture under the real version number and not under -1.
        if (BbPixmapKeeper* pictures = keeper())
            pictures->touchThumbnail(BbPixmapKeeper::thumbnailKey(m_pictureKey, resolvedIndex(index)));
    } else if (entry->state > 0) {
        // A positive state stands only while its picture exists. States of zero or below say
        // nothing about a picture and are kept.
        entry->state = bbVersionUnknown;
    }
    return pixmap;
}

void BbContents::setThumbnail(const XpSharedPtr<XpPixmapBase>& pixmap, int32_t index)
{
    // The test for a picture comes first for a reason: clearImages calls with null while holding
    // the lock, and the database look-up must not run under it.
    if (pixmap && !hasVersionEntries()) {
        // A record whose information was never read: the entries come first
        // (from the database, as for the state), else the record's own image
        // is its one version, so that the picture is kept.
        resolveVersionEntries();
        XpSingleLock guard(&m_lock);
        // Tested again under the lock, because the look-up or another thread may have made the
        // entries meanwhile. If the database returned a different record for this path, this one
        // still has none.
        if (m_versionImages.empty()) {
            m_facts.versionCount = 1;
            m_versionImages.resize(1);
            m_currentVersion = 0;
        }
        // The caller's index was chosen before any entries existed, so the picture goes to the
        // current version.
        index = -1;
    }
    XpSingleLock guard(&m_lock);
    VersionImage* entry = entryAt(index);
    if (!entry)
        return;
    // The keeper gets the picture itself, while the entry below refers to it weakly. Without a
    // keeper the picture lasts only as long as somebody else holds it.
    if (BbPixmapKeeper* pictures = keeper()) {
        const BbPixmapKeeper::Key key = BbPixmapKeeper::thumbnailKey(m_pictureKey, resolvedIndex(index));
        if (pixmap)
            pictures->addThumbnail(key, pixmap);
        else
            pictures->removeThumbnail(key);
    }
    entry->thumbnail = pixmap;
}

int32_t BbContents::getVersionState(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    VersionImage* entry = entryAt(index);
    if (!entry)
        return bbVersionUnknown;
    // The same rule as in getThumbnail: a positive state falls back to unknown once its picture is
    // gone, even if nobody has asked for the thumbnail.
    if (entry->state > 0 && !entry->thumbnail.lock())
        entry->state = bbVersionUnknown;
    return entry->state;
}

void BbContents::setVersionState(int32_t state, int32_t index)
{
    if (!hasVersionEntries()) {
        // Outside the record's lock: the look-up takes the database's lock,
        // which is held elsewhere while records are renumbered.
        resolveVersionEntries();
        index = -1;
    }
    XpSingleLock guard(&m_lock);
    // If the look-up produced no entries the state is dropped. Unlike setThumbnail, this method
    // does not create an entry.
    if (VersionImage* entry = entryAt(index))
        entry->state = state;
}

void BbContents::resolveVersionEntries()
{
    // The application, its core or the accessor may each be missing; the record is then left as it
    // is and the callers deal with the lack of entries.
    BbApplication* application = BbApplication::getInstance();
    BbCore* core = application ? application->getCore() : nullptr;
    BbDatabaseAccessor* accessor = core ? core->getDatabaseAccessor() : nullptr;
    if (!accessor)
        return;
    // The record is looked up by its main path, and the information is read into the one that is
    // found, which need not be this object.
    if (const XpSharedPtr<BbContents> stored = accessor->findContents(BbContentsKey(getPath())))
        accessor->readFileInformation(stored);
}

XpSharedPtr<XpPixmapBase> BbContents::getLargeImage() const
{
    XpSingleLock guard(&m_lock);
    // There is one large image for the record, not one for each version, so its key is made from
    // the picture key alone. The reference is weak, and the keeper hears of the use only if the
    // picture still exists.
    XpSharedPtr<XpPixmapBase> pixmap = lockedIn(m_largeImage);
    if (BbPixmapKeeper* pictures = keeper(); pixmap && pictures)
        pictures->touchLargeImage(BbPixmapKeeper::imageKey(m_pictureKey));
    return pixmap;
}

void BbContents::setLargeImage(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    XpSingleLock guard(&m_lock);
    // Setting null also takes the picture out of the keeper, so that it does not live on there
    // under this record's key.
    if (BbPixmapKeeper* pictures = keeper()) {
        if (pixmap)
            pictures->addLargeImage(BbPixmapKeeper::imageKey(m_pictureKey), pixmap);
        else
            pictures->removeLargeImage(BbPixmapKeeper::imageKey(m_pictureKey));
    }
    setIn(m_largeImage, pixmap);
}

XpSharedPtr<XpPixmapBase> BbContents::getSpareImage() const
{
    XpSingleLock guard(&m_lock);
    XpSharedPtr<XpPixmapBase> pixmap = lockedIn(m_spareImage);
    if (BbPixmapKeeper* pictures = keeper(); pixmap && pictures)
        pictures->touchSpareImage(BbPixmapKeeper::imageKey(m_pictureKey));
    return pixmap;
}

void BbContents::setSpareImage(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    XpSingleLock guard(&m_lock);
    // Kept apart from the large image by the keeper's own methods, although both use the same key.
    if (BbPixmapKeeper* pictures = keeper()) {
        if (pixmap)
            pictures->addSpareImage(BbPixmapKeeper::imageKey(m_pictureKey), pixmap);
        else
            pictures->removeSpareImage(BbPixmapKeeper::imageKey(m_pictureKey));
    }
    setIn(m_spareImage, pixmap);
}

void BbContents::clearImages()
{
    XpSingleLock guard(&m_lock);
    for (int32_t i = 0; i < static_cast<int32_t>(m_versionImages.size()); ++i) {
        // Called with the explicit index, since a negative one would clear only the current
        // version. The entries themselves stay, so the version count is unchanged.
        setThumbnail(XpSharedPtr<XpPixmapBase>(), i);
        m_versionImages[static_cast<size_t>(i)].state = bbVersionUnknown;
    }
    m_smallThumbnail = false;
    setLargeImage(XpSharedPtr<XpPixmapBase>());
    setSpareImage(XpSharedPtr<XpPixmapBase>());
}

bool BbContents::isSmallThumbnail() const
{
    XpSingleLock guard(&m_lock);
    return m_smallThumbnail;
}

void BbContents::setSmallThumbnail(bool small)
{
    XpSingleLock guard(&m_lock);
    m_smallThumbnail = small;
}

XpSharedPtr<BbPixmapKeeper> BbContents::getPixmapKeeper() const
{
    XpSingleLock guard(&m_lock);
    return heldIn(m_keeper);
}

void BbContents::setPixmapKeeper(const XpSharedPtr<BbPixmapKeeper>& keeper)
{
    XpSingleLock guard(&m_lock);
    // Pictures go to whichever keeper is set when they arrive, so this belongs before the first
    // picture.
    setIn(m_keeper, keeper);
}

// --- Properties -------------------------------------------------------------------------

XpSharedPtr<BbPropertyBase> BbContents::getProperty(int32_t id) const
{
    XpSingleLock guard(&m_lock);
    // The listed ids are answered with a new object built from the current facts, which does not
    // follow later changes. Other ids return the stored object itself, or null if there is none.
    switch (id) {
    case bbPropertyMake:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(m_facts.cameraMake, 0.0));
    case bbPropertyModel:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(m_facts.cameraModel, 0.0));
    case bbPropertyFNumber:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(getFNumberText(), m_facts.fNumber));
    case bbPropertyIsoSpeed: {
        XpString text;
        // A negative speed means unknown and shows as empty text, while the number is passed on as
        // it is.
        if (m_facts.isoSpeed >= 0)
            text.Format(u"%d", m_facts.isoSpeed);
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(text, m_facts.isoSpeed));
    }
    case bbPropertyDateTimeOriginal:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyDateTime(m_facts.shootingDate));
    case bbPropertyModificationDate:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyDateTime(m_facts.modificationDate));
    case bbPropertyExposureTime:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTagFraction(
            getExposureTimeText(), getExposureTime(), m_facts.exposureNumerator, m_facts.exposureDenominator));
    case bbPropertyFocalLength:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(getFocalLengthText(), m_facts.focalLength));
    case bbPropertyDisplayName:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyString(m_facts.displayName));
    case bbPropertyFileType:
        return XpSharedPtr<BbPropertyBase>(new BbPropertyInt32(m_facts.fileType));
    case bbPropertyImageSize: {
        XpString text;
        if (m_facts.width > 0)
            text = formatBrowserString(u"StringFormat/SizeTimesSize", m_facts.width, m_facts.height);
        // Multiplied as doubles because the product can exceed the range of int32_t: 60000 by
        // 40000 is 2400000000.
        const double pixels = static_cast<double>(m_facts.width) * static_cast<double>(m_facts.height);
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(text, pixels));
    }
    case bbPropertyFlash: {
        XpString text;
        // The lowest bit tells whether the flash fired and the higher bits are ignored for the
        // text: 25 has it set and reads as used, 16 does not. Negative means unknown and leaves
        // the text empty.
        if (m_facts.flash >= 0)
            text = getBrowserString((m_facts.flash & 1) ? u"InformationPanel/Flash/Used"
                                                         : u"InformationPanel/Flash/NotUsed");
        return XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(text, m_facts.flash));
    }
    default: {
        const auto found = m_facts.properties.find(id);
        return found != m_facts.properties.end() ? found->second : XpSharedPtr<BbPropertyBase>();
    }
    }
}

bool BbContents::hasProperty(int32_t id) const
{
    XpSingleLock guard(&m_lock);
    // Looks only at the stored properties, so an id that getProperty builds from the facts is not
    // reported unless it was also set.
    return m_facts.properties.count(id) != 0;
}

void BbContents::setProperty(int32_t id, const XpSharedPtr<BbPropertyBase>& property)
{
    XpSingleLock guard(&m_lock);
    m_facts.properties[id] = property;
}

BbContents::Facts BbContents::getFacts() const
{
    XpSingleLock guard(&m_lock);
    return m_facts;
}

void BbContents::copyFrom(const BbContents& other)
{
    if (&other == this)
        return;
    // The other record is copied under its own lock, which is free again before this one is taken.
    // With both held, two records copying from each other could block for good. Only the facts go
    // over; name, parent, key and pictures stay.
    Facts facts = other.getFacts();
    XpSingleLock guard(&m_lock);
    m_facts = std::move(facts);
}

XpSharedPtr<BbContents> BbContents::findByName(const BbContentsVector& records, const BbContents& record)
{
    // Fetched once, so that all candidates are compared with the same name even if the record is
    // renamed meanwhile. Null entries are skipped and the first match wins.
    const XpString name = record.getName();
    for (const XpSharedPtr<BbContents>& candidate : records)
        if (candidate && candidate->getName() == name)
            return candidate;
    return XpSharedPtr<BbContents>();
}

// --- Texts ------------------------------------------------------------------------------

XpString BbContentsPropertyHelper::fileTypeText(int32_t fileType, const XpString& path)
{
    switch (static_cast<uint32_t>(fileType)) {
    case 0x10000101:
        return getBrowserString(u"Strings/FileFilter/Jpeg/Type");
    case 0x10000102:
        return getBrowserString(u"Strings/FileFilter/BurstGrid/Type");
    case 0x10000103:
        return getBrowserString(u"Strings/FileFilter/DualCapture/Type");
    case 0x10000104:
        return getBrowserString(u"Strings/FileFilter/Voice/Type");
    case 0x10000201:
        return getBrowserString(u"Strings/FileFilter/Tiff/Type");
    case 0x10010401:
        return getBrowserString(u"Strings/FileFilter/Qmt/Type");
    case 0x10010402:
        return getBrowserString(u"Strings/FileFilter/Qm2/Type");
    default:
        break;
    }
    // Types without a text of their own are named by the file's extension, put into a general
    // phrase. The leading dot is cut off, so .ABC becomes ABC.
    XpString name = XpFileOperation::GetExtension(path);
    if (!name.IsEmpty() && name[0] == u'.')
        name = name.Mid(1);
    // Types with this bit may have a name in the FileType group, filed under the decimal number:
    // 0x20000001 is looked up as 536870913. If none is found the extension stays.
    if ((fileType & 0x20000000) != 0) {
        XpString key;
        key.Format(u"%d", fileType);
        const XpString known = getBrowserStringInGroup(u"FileType", key);
        if (!known.IsEmpty())
            name = known;
    }
    return formatBrowserString(u"Strings/FileFilter/Other/Type", name);
}

XpString BbContentsPropertyHelper::propertyText(const BbContents& record, int32_t id)
{
    // Asked of the record directly because getDisplayName derives a name from the path when none
    // is stored, whereas getProperty returns only the stored one.
    if (id == bbPropertyDisplayName)
        return record.getDisplayName();
    // getProperty would give the bare number of the type; the words need the path as well, for the
    // extension.
    if (id == bbPropertyFileType)
        return fileTypeText(record.getFileType(), record.getPath());
    const XpSharedPtr<BbPropertyBase> property = record.getProperty(id);
    // An id the record knows nothing of gives an empty text, not an error.
    return property ? property->toString() : XpString();
}

} // namespace browser
