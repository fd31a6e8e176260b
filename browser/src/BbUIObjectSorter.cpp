/*
 * Sorts a view's children by one key, or splits them into groups and writes a header for each
 * group. Sorting first reads one value per child, then sorts a list of indexes over those values
 * and rebuilds the child vector from it, so properties are not read again during comparisons.
 * Grouping gives each child a bucket, collects the buckets in an ordered map, makes the headers
 * from that map, and finally orders the children so that each header's first index and count match
 * a run of children. The walk that assigns buckets must follow the children's current order,
 * because grouping by runs of days depends on it. Nothing is kept between calls.
 */
#include "browser/BbUIObjectSorter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpDir.h"
#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "browser/BbContents.h"
#include "browser/XfApplication.h"

namespace browser {

namespace {

// --- Sort values ----------------------------------------------------------------

enum class ValueKind { Number, Date, Size, Logical, Ordinal };

// Holds the value of one child for one key. Only the field that belongs to the key's ValueKind is
// filled and compared; the others keep their defaults.
struct SortValue {
    double number = 0.0;
    XpDateTime date;    // invalid dates order as day 0
    int64_t size = 0;
    XpString text;
};

// Must agree with valueOf about which field is filled: if the two differ for a key, compareValues
// looks at a default field and every child ties. Ids not listed here compare as text.
ValueKind kindOf(int32_t id)
{
    switch (id) {
    case bbSortFNumber:
    case bbSortIsoSpeed:
    case bbSortExposureTime:
    case bbSortFocalLength:
    case bbSortImageSize:
    case bbSortExposureBias:
    case bbSortRating:
        return ValueKind::Number;
    case bbSortShootingDate:
    case bbSortDigitizedDate:
    case bbSortModificationDate:
        return ValueKind::Date;
    case bbSortFileSize:
        return ValueKind::Size;
    case bbSortName:
        return ValueKind::Logical;
    default:
        return ValueKind::Ordinal;
    }
}

// Gives null for a null child or one that is not a contents tile. Callers pass that null on, so
// such children still get a default value or bucket instead of being dropped.
XpSharedPtr<BbContents> contentsOf(const XpSharedPtr<BbUIObject>& object)
{
    const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
    return tile ? tile->getContents() : XpSharedPtr<BbContents>();
}

XpDateTime orderedDate(const XpDateTime& date)
{
    return date.IsValid() ? date : XpDateTime();
}

// Reads the field that kindOf names for the id. Null contents or a missing property leave the
// default, so those children tie with each other and stay in their previous order.
SortValue valueOf(const BbContents* contents, int32_t id)
{
    SortValue value;
    // Zero is a real exposure bias, so children without one get a number far below the real
    // values. Ascending, they come before a child with -2.0 instead of mixing with those at 0.
    if (id == bbSortExposureBias)
        value.number = -1000.0;
    if (!contents)
        return value;
    switch (id) {
    case bbSortShootingDate:
        value.date = orderedDate(contents->getDateTimeOriginal());
        break;
    case bbSortModificationDate:
        value.date = orderedDate(contents->getModificationDate());
        break;
    case bbSortFileSize:
        value.size = contents->getFileSize();
        break;
    case bbSortName:
        value.text = contents->getDisplayName();
        break;
    case bbSortFileType:
        value.text = BbContentsPropertyHelper::propertyText(*contents, bbSortFileType);
        break;
    case bbSortRating:
        value.number = contents->getRating();
        break;
    default: {
        const XpSharedPtr<BbPropertyBase> property = contents->getProperty(id);
        if (!property)
            break;
        // File size, name, rating and file type have their own cases above, so just the property's
        // number, date or text form is left to choose here.
        switch (kindOf(id)) {
        case ValueKind::Number:
            value.number = property->toDouble();
            break;
        case ValueKind::Date:
            value.date = orderedDate(property->toDateTime());
            break;
        default:
            value.text = property->toString();
            break;
        }
        break;
    }
    }
    return value;
}

// Negative, 0 or positive. A number that is not a number (read from a
// damaged file) orders before every other, so that the order stays a strict
// weak one.
int32_t compareValues(ValueKind kind, const SortValue& a, const SortValue& b)
{
    switch (kind) {
    case ValueKind::Number: {
        const bool nanA = std::isnan(a.number);
        const bool nanB = std::isnan(b.number);
        // If only a is not a number this gives 0 - 1 = -1, so a comes first; if both are, it gives
        // 0 and they tie. Plain < comparisons would make such a value equal to every number, which
        // breaks the sort's requirements.
        if (nanA || nanB)
            return int32_t(nanB) - int32_t(nanA);
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    }
    case ValueKind::Date:
        return a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
    case ValueKind::Size:
        return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    case ValueKind::Logical:
        return xpCompareFileNamesLogical(a.text, b.text);
    case ValueKind::Ordinal:
        return a.text.Compare(b.text);
    }
    return 0;
}

// Element i belongs to children[i] as they stand now. The values are out of step once the children
// are reordered, so each pass needs values read after the previous one.
std::vector<SortValue> valuesOf(const BbUIObjectVector& children, int32_t id)
{
    std::vector<SortValue> values;
    values.reserve(children.size());
    for (const XpSharedPtr<BbUIObject>& child : children)
        values.push_back(valueOf(contentsOf(child).get(), id));
    return values;
}

// Reorders the children as the permutation says (order[i] = the old index
// of the new child i).
void applyOrder(BbUIObjectVector& children, const std::vector<std::size_t>& order)
{
    BbUIObjectVector sorted;
    sorted.reserve(children.size());
    for (std::size_t index : order)
        sorted.push_back(children[index]);
    children.swap(sorted);
}

std::vector<std::size_t> identityOrder(std::size_t n)
{
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    return order;
}

// One stable pass over the values of a key in a direction.
void sortPass(BbUIObjectVector& children, const std::vector<SortValue>& values, ValueKind kind, bool ascending)
{
    std::vector<std::size_t> order = identityOrder(children.size());
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int32_t c = compareValues(kind, values[a], values[b]);
        // Descending tests c > 0 instead of reversing an ascending result. Ties therefore keep
        // their earlier order in both directions, and an earlier pass can act as the secondary
        // key.
        return ascending ? c < 0 : c > 0;
    });
    applyOrder(children, order);
}

// --- Buckets ---------------------------------------------------------------------

struct Bucket {
    int32_t unknown = 0;   // the unknown bucket of its key: after the known ones
    int64_t number = 0;
    XpString text;
};

// Larger than the highest real class, so pictures of unknown size order after the known ones and
// labelOf falls through to the unknown label.
constexpr int64_t kUnknownImageSize = 999999;
// Sizes are capped here, so everything that rounds to 16 or more shares one group, labelled as
// greater than 15.
constexpr int64_t kMostMegapixels = 16;

XpString unknownLabel()
{
    return XpString(u"(") + getBrowserString(u"Messages/Unknwon") + XpString(u")");
}

// The file-size classes: upper bounds (exclusive) and their labels.
struct SizeClasses {
    std::vector<int64_t> bounds;
    std::vector<XpString> labels;
};

// Walks the rows from small to large, adding one class per step. The bounds must come out
// ascending, because bucketOf does a binary search on them. They begin 102400, 256000, 512000,
// 1048576.
SizeClasses buildSizeClasses()
{
    struct Row {
        const char16_t* unit;
        int64_t unitSize;
        const char16_t* format;
        int32_t from, to, step;
    };
    static constexpr Row kRows[] = {
        {u"KiloByte", 1024, u"%.0lf ", 250, 500, 250},
        {u"KiloByte", 1024, u"%.0lf ", 500, 1000, 500},
        {u"MegaByte", 1048576, u"%.0lf ", 1, 10, 1},
        {u"MegaByte", 1048576, u"%.0lf ", 10, 100, 10},
        {u"MegaByte", 1048576, u"%.0lf ", 100, 1000, 100},
        {u"GigaByte", 1073741824, u"%.1lf ", 1, 105, 1},
    };
    // Reals are shown rounded to the nearest, whatever the thread's mode.
    XpFpuRoundingGuard nearest;
    auto sizeText = [](const char16_t* format, int32_t x, const char16_t* unit) {
        XpString text;
        text.Format(format, double(x));
        return text + getBrowserStringInGroup(u"Strings", unit);
    };
    SizeClasses classes;
    // Serves as the upper end of the first label and then as the lower end of the second, so
    // neighbouring labels share their limit.
    XpString previous = sizeText(u"%.0lf ", 100, u"KiloByte");
    classes.bounds.push_back(100 * 1024);
    classes.labels.push_back(formatBrowserString(u"Grouping/FileSizeGroup/LessThan", previous));
    const XpString fromTo = getBrowserString(u"Grouping/FileSizeGroup/FromTo");
    for (const Row& row : kRows) {
        // The end of a row is exclusive because the next row starts with that value in its own
        // step or unit. The row 1 to 10 megabytes adds 1 to 9, and the following row adds 10.
        for (int32_t x = row.from; x < row.to; x += row.step) {
            const XpString current = sizeText(row.format, x, row.unit);
            XpString label = fromTo;
            label.Replace(u"%1", previous.GetString());
            label.Replace(u"%2", current.GetString());
            classes.bounds.push_back(int64_t(x) * row.unitSize);
            classes.labels.push_back(label);
            previous = current;
        }
    }
    return classes;
}

// The name of the folder that holds the file: the text between the last two
// separators.
XpString folderNameOf(const XpString& path)
{
    const int32_t last = path.ReverseFind(XpFileOperation::kSeparator);
    if (last < 0)
        return path;
    const int32_t before = path.Left(last).ReverseFind(XpFileOperation::kSeparator);
    // The count would be -1 when the only separator is at index 0; the maximum turns that into an
    // empty name.
    if (before < 0)
        return path.Mid(1, std::max(last - 1, 0));
    return path.Mid(before + 1, last - before - 1);
}

XpString folderOf(const XpString& path)
{
    // The trailing separator is removed so that the folder's text has one form. This text is the
    // group's identity, the key of the date cache and the path whose times are read.
    XpString folder = XpFileOperation::GetFolder(path);
    XpFileOperation::RemoveTrailingBackslash(folder);
    return folder;
}

// The dates of folders, each read once per grouping.
class FolderDates {
public:
    explicit FolderDates(bool created) : m_created(created) {}
    XpDateTime dateOf(const XpString& folder)
    {
        auto found = m_dates.find(folder);
        if (found != m_dates.end())
            return found->second;
        XpDateTime created, modified;
        // A folder whose times can't be read gets the default date, and that result is cached too,
        // so a missing folder is tried once.
        if (XpDir(folder).GetTimes(&created, &modified, nullptr) != XP_OK) {
            created = XpDateTime();
            modified = XpDateTime();
        }
        const XpDateTime date = m_created ? created : modified;
        m_dates.emplace(folder, date);
        return date;
    }

private:
    const bool m_created;
    std::map<XpString, XpDateTime> m_dates;
};

// The order of the buckets of one group key.
class BucketOrder {
public:
    BucketOrder(int32_t groupId, FolderDates* dates) : m_groupId(groupId), m_dates(dates) {}

    bool operator()(const Bucket& a, const Bucket& b) const
    {
        // Unknown buckets come last when the map is walked forwards. A descending group key walks
        // it backwards, which puts them first.
        if (a.unknown != b.unknown)
            return a.unknown < b.unknown;
        switch (m_groupId) {
        case bbGroupFileSize:
        case bbGroupImageSize:
        case bbGroupYear:
        case bbGroupMonth:
        case bbGroupDay:
        case bbGroupDayRun:
            return a.number < b.number;
        case bbGroupFolderName:
            return xpCompareFileNamesLogical(a.text, b.text) < 0;
        case bbGroupFolderModified:
        case bbGroupFolderCreated:
            return folderBefore(a.text, b.text);
        case bbGroupCamera:
            return a.text.Compare(b.text) < 0;
        default:
            // Texts that differ only in case fall into one group here, and its label is the text
            // of the child that was met first.
            return a.text.CompareNoCase(b.text.GetString()) < 0;
        }
    }

private:
    bool folderBefore(const XpString& a, const XpString& b) const
    {
        // Equal paths are settled before any dates are read. A bucket must never order before
        // itself, or the map could not find it again.
        if (a == b)
            return false;
        const XpDateTime dateA = m_dates->dateOf(a);
        const XpDateTime dateB = m_dates->dateOf(b);
        if (dateA != dateB)
            return dateA < dateB;
        // Last components are compared only when both paths contain a separator; otherwise the
        // whole texts are compared.
        const bool whole = a.ReverseFind(XpFileOperation::kSeparator) < 0 ||
                           b.ReverseFind(XpFileOperation::kSeparator) < 0;
        const int32_t byName = whole ? xpCompareFileNamesLogical(a, b)
                                     : xpCompareFileNamesLogical(XpFileOperation::GetLastComponent(a),
                                                                 XpFileOperation::GetLastComponent(b));
        if (byName != 0)
            return byName < 0;
        // Two folders of one name and date are still two groups.
        return a.Compare(b) < 0;
    }

    const int32_t m_groupId;
    FolderDates* const m_dates;
};

// Buckets one child at a time; the run of days needs the walk's state.
class Bucketer {
public:
    explicit Bucketer(int32_t groupId) : m_groupId(groupId)
    {
        if (groupId == bbGroupFileSize)
            m_classes = buildSizeClasses();
    }

    Bucket bucketOf(const BbContents* contents)
    {
        Bucket bucket;
        switch (m_groupId) {
        case bbGroupFileSize: {
            const int64_t size = contents ? contents->getFileSize() : 0;
            // Finds the first bound above the size, so a size equal to a bound belongs to the next
            // class. For 307200 bytes that is bound 512000 at index 2. A size at or above the last
            // bound gives an index past the labels, which labelOf answers with the unknown label.
            const auto at = std::upper_bound(m_classes.bounds.begin(), m_classes.bounds.end(), size);
            bucket.number = at - m_classes.bounds.begin();
            break;
        }
        case bbGroupImageSize: {
            int32_t width = 0, height = 0;
            if (!contents || !contents->getImageSize(&width, &height))
                bucket.number = kUnknownImageSize;
            else
                bucket.number = std::min((int64_t(width) * height + 500000) / 1000000, kMostMegapixels);
            break;
        }
        case bbGroupFolderName:
            bucket.text = contents ? folderNameOf(contents->getPath()) : XpString();
            break;
        case bbGroupFolderModified:
        case bbGroupFolderCreated:
            bucket.text = contents ? folderOf(contents->getPath()) : XpString();
            break;
        case bbGroupYear:
        case bbGroupMonth:
        case bbGroupDay:
        case bbGroupDayRun:
            dateBucket(contents, bucket);
            break;
        case bbGroupCamera:
            cameraBucket(contents, bucket);
            break;
        case bbGroupFileType:
            bucket.text = contents ? BbContentsPropertyHelper::propertyText(*contents, bbGroupFileType) : XpString();
            break;
        default: {
            const XpSharedPtr<BbPropertyBase> property = contents ? contents->getProperty(m_groupId)
                                                                  : XpSharedPtr<BbPropertyBase>();
            if (property)
                bucket.text = property->toString();
            break;
        }
        }
        return bucket;
    }

    XpString labelOf(const Bucket& bucket) const
    {
        switch (m_groupId) {
        case bbGroupFileSize:
            return bucket.number < int64_t(m_classes.labels.size()) ? m_classes.labels[size_t(bucket.number)]
                                                                     : unknownLabel();
        case bbGroupImageSize:
            if (bucket.number == 0)
                return formatBrowserString(u"Grouping/ImageSizeGroup/LessThan", 1);
            if (bucket.number < kMostMegapixels)
                return formatBrowserString(u"Grouping/ImageSizeGroup/About", int32_t(bucket.number));
            if (bucket.number == kMostMegapixels)
                return formatBrowserString(u"Grouping/ImageSizeGroup/GreaterThan", int32_t(kMostMegapixels - 1));
            return unknownLabel();
        case bbGroupFolderName: {
            XpString shown = xpGetDisplayPath(bucket.text);
            XpFileOperation::RemoveTrailingBackslash(shown);
            return shown;
        }
        case bbGroupFolderModified:
        case bbGroupFolderCreated: {
            // The times are read from disk here as well, once for each header, as the bucket
            // carries only the folder's path.
            XpDateTime created, modified;
            if (XpDir(bucket.text).GetTimes(&created, &modified, nullptr) != XP_OK) {
                created = XpDateTime();
                modified = XpDateTime();
            }
            const XpDateTime& date = m_groupId == bbGroupFolderCreated ? created : modified;
            return XpString(u"(") + date.FormatDate(1) + XpString(u") ") + XpFileOperation::GetFileName(bucket.text);
        }
        case bbGroupYear:
        case bbGroupMonth:
        case bbGroupDay:
        case bbGroupDayRun:
            return dateLabel(bucket);
        default:
            return bucket.text;
        }
    }

private:
    void dateBucket(const BbContents* contents, Bucket& bucket)
    {
        XpDateParts parts;
        const bool known = contents && contents->getDateTimeOriginal().GetParts(parts);
        if (!known) {
            bucket.unknown = 1;
            return;
        }
        // Packs the date so that numeric order is calendar order: year from bit 16, month in bits
        // 8 to 15, day in bits 0 to 7. 15 March 2024 gives 132645647. Year and month buckets use
        // the same layout with the lower parts zero, so dateLabel can unpack them all alike.
        const int64_t day = int64_t(parts.year) * 65536 + parts.month * 256 + parts.day;
        switch (m_groupId) {
        case bbGroupYear:
            bucket.number = int64_t(parts.year) << 16;
            break;
        case bbGroupMonth:
            bucket.number = (int64_t(parts.year) * 256 + parts.month) << 8;
            break;
        case bbGroupDay:
            bucket.number = day;
            break;
        default:
            // A new run starts whenever the day differs from that of the previous dated child, so
            // the days A, B, A give runs 1, 2 and 3, not two groups. Undated children return
            // earlier and don't interrupt a run.
            if (day != m_previousDay) {
                ++m_run;
                m_previousDay = day;
            }
            // With the run in the high half, groups order by where they occur and not by date; the
            // day in the low half is kept for the label.
            bucket.number = (m_run << 32) | day;
            break;
        }
    }

    XpString dateLabel(const Bucket& bucket) const
    {
        if (bucket.unknown)
            return unknownLabel();
        // Drops the run number, which is present only when grouping by runs of days, and leaves
        // the packed date.
        const int32_t day = int32_t(bucket.number & 0xFFFFFFFF);
        const int32_t year = day >> 16;
        switch (m_groupId) {
        case bbGroupYear:
            return formatBrowserString(u"Strings/YearString", year);
        case bbGroupMonth:
            // The day part of a month bucket is 0, which is no valid day, so the first of the
            // month stands in for the formatting.
            return XpDateTime(year, (day >> 8) & 0xFF, 1, 0, 0, 0).FormatDate(2);
        default:
            return XpDateTime(year, (day >> 8) & 0xFF, day & 0xFF, 0, 0, 0).FormatDate(1);
        }
    }

    void cameraBucket(const BbContents* contents, Bucket& bucket)
    {
        const XpString make = contents ? contents->getCameraMake() : XpString();
        const XpString model = contents ? contents->getCameraModel() : XpString();
        if (make.IsEmpty() && model.IsEmpty()) {
            // The text is fetched once and shared by all pictures without a camera. A separate
            // flag records this, so an empty text would not be fetched again.
            if (!m_unknownCameraRead) {
                m_unknownCamera = getBrowserString(u"Grouping/Camera/Unknown");
                m_unknownCameraRead = true;
            }
            bucket.unknown = 1;
            bucket.text = m_unknownCamera;
            return;
        }
        // Avoids repeating the make when the model already starts with it: make "Acme" with model
        // "Acme X1" or with "X1" both give "Acme X1" and so share a group.
        if (!make.IsEmpty() && model.Left(make.GetLength()) == make)
            bucket.text = model;
        else
            bucket.text = make + XpString(u" ") + model;
    }

    const int32_t m_groupId;
    SizeClasses m_classes;
    int64_t m_run = 0;
    // Differs from the packed form of a real date, so the first dated child starts run 1.
    int64_t m_previousDay = -1;
    XpString m_unknownCamera;
    bool m_unknownCameraRead = false;
};

} // namespace

std::unique_ptr<IBbUIObjectSorter> BbUIObjectSorter::clone() const
{
    return std::make_unique<BbUIObjectSorter>();
}

// Ties keep the order the children had on entry, except for the shooting date, which first gets a
// pass by path. That pass must run first, since the last stable pass decides and earlier ones only
// settle its ties.
int32_t BbUIObjectSorter::sort(BbUIObjectVector& children, const BbSortKey& key)
{
    const bool ascending = key.ascending != 0;
    if (key.id == bbSortShootingDate) {
        // Pictures of one moment stay in path order, in the dates' direction.
        std::vector<SortValue> paths(children.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            const XpSharedPtr<BbContents> contents = contentsOf(children[i]);
            if (contents)
                paths[i].text = contents->getPath();
        }
        sortPass(children, paths, ValueKind::Logical, ascending);
    }
    sortPass(children, valuesOf(children, key.id), kindOf(key.id), ascending);
    return 0;
}

// On entry, headers holds the previous headers, whose geometry is carried over; on return it holds
// the new ones in display order. With a group key and no children, no headers are made.
void BbUIObjectSorter::group(BbUIObjectVector& children, const BbSortKey& sortKey, BbUIObjectVector& headers,
                             const BbSortKey& groupKey)
{
    if (groupKey.id == bbGroupNone) {
        sort(children, sortKey);
        headers.clear();
        auto* whole = new BbUIObjectGroup();
        headers.push_back(XpSharedPtr<BbUIObject>(whole));
        whole->setFirstIndex(0);
        whole->setCount(static_cast<int32_t>(children.size()));
        return;
    }

    // Each bucket with the indexes of its children, in their current order.
    FolderDates dates(groupKey.id == bbGroupFolderCreated);
    Bucketer bucketer(groupKey.id);
    // The cache is declared before the map because the map's comparison points into it and must
    // not outlive it.
    std::map<Bucket, std::vector<std::size_t>, BucketOrder> buckets(BucketOrder(groupKey.id, &dates));
    for (std::size_t i = 0; i < children.size(); ++i)
        buckets[bucketer.bucketOf(contentsOf(children[i]).get())].push_back(i);

    // The committed geometry of the old headers, then the new headers.
    std::vector<std::pair<XpRect, int32_t>> old;
    for (const XpSharedPtr<BbUIObject>& header : headers) {
        // Null headers are skipped, so positions in this list count only the real ones.
        if (header)
            old.emplace_back(header->getPreviousBounds(), header->getPreviousDisplayLevel());
    }
    headers.clear();

    const bool forward = groupKey.ascending != 0;
    std::vector<const std::vector<std::size_t>*> members;
    int32_t first = 0;
    // Called once per bucket in display order, because first accumulates: groups of 3 and 5
    // children get first indexes 0 and 3. The label must come from the same Bucketer that made the
    // bucket.
    auto make = [&](const Bucket& bucket, const std::vector<std::size_t>& indexes) {
        const std::size_t k = headers.size();
        auto* header = new BbUIObjectGroup();
        headers.push_back(XpSharedPtr<BbUIObject>(header));
        header->setLabel(bucketer.labelOf(bucket));
        header->setFirstIndex(first);
        header->setCount(static_cast<int32_t>(indexes.size()));
        first += static_cast<int32_t>(indexes.size());
        if (k < old.size()) {
            // Old geometry is matched by position, not by group. Descending, it is taken from the
            // end, so with three old headers the first new one gets old[2]. Headers beyond the old
            // count keep their default previous geometry.
            const auto& geometry = forward ? old[k] : old[old.size() - 1 - k];
            header->setPreviousBounds(geometry.first);
            header->setPreviousDisplayLevel(geometry.second);
        }
        // The pointer stays valid because map nodes don't move and nothing is added to the map
        // after this point.
        members.push_back(&indexes);
    };
    if (forward) {
        for (auto it = buckets.begin(); it != buckets.end(); ++it)
            make(it->first, it->second);
    } else {
        for (auto it = buckets.rbegin(); it != buckets.rend(); ++it)
            make(it->first, it->second);
    }

    // Group indexes run in the sort key's direction, so that sorting by them
    // places the groups in the headers' order either way.
    const bool ascending = sortKey.ascending != 0;
    const std::size_t n = members.size();
    std::vector<std::size_t> groupOf(children.size(), 0);
    for (std::size_t h = 0; h < n; ++h) {
        // With three headers and a descending sort key, the first header gets index 2; the
        // comparison below then puts higher indexes first, so its children still lead.
        const std::size_t index = ascending ? h : n - 1 - h;
        for (std::size_t child : *members[h])
            groupOf[child] = index;
    }

    const bool keepOrder = sortKey.id == bbSortNone;
    // When the order is kept, the blank values only fill the vector; the comparison returns before
    // it reads them.
    const std::vector<SortValue> values = keepOrder ? std::vector<SortValue>(children.size())
                                                    : valuesOf(children, sortKey.id);
    const ValueKind kind = kindOf(sortKey.id);
    std::vector<std::size_t> order = identityOrder(children.size());
    // The group decides first and the sort key only within a group, which keeps every group's
    // children together as its header's count requires. There is no extra pass by path here, so
    // equal shooting dates keep their incoming order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (groupOf[a] != groupOf[b])
            return ascending ? groupOf[a] < groupOf[b] : groupOf[a] > groupOf[b];
        if (keepOrder)
            return false;
        const int32_t c = compareValues(kind, values[a], values[b]);
        return ascending ? c < 0 : c > 0;
    });
    applyOrder(children, order);
}

} // namespace browser
