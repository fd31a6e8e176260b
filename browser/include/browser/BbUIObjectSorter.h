#pragma once
// BbUIObjectSorter: orders the tiles of a list by one property of their
// records and divides them into groups by another.
//
// Sorting reads one value per tile for the sort key (a number, a date, a
// file size, a name in the desktop's natural order, or a text in code-unit
// order) and orders the tiles stably: equal values keep their order. Sorting
// by shooting date orders equal dates by path, in the same direction.
//
// Grouping puts each tile into a bucket of the group key (file type, file
// size class, megapixels, folder, folder date, year, month, day, camera, run
// of days, or any property's text), makes one header per bucket with its
// label, first index and count, walking the buckets forward when the group
// key ascends and backward otherwise, and orders the tiles group by group,
// inside each group by the sort key. New headers take over the committed
// geometry of the old ones, so that the view animates from where they were.
//
// Choices where the rules say nothing:
// - a tile without a valid shooting date, grouped by year, month, day or
//   run of days, falls into one unknown-date group, labelled like the
//   unknown size, after the dated groups when the group key ascends;
// - sort key 0x10009 (no order) with a group key still orders the tiles
//   group by group, keeping their order inside each group, so that the
//   headers' counts describe the tiles that follow them.
//
// Every tile must be a BbUIObjectContents; other objects, and tiles without
// a record, sort as a record with no values would. The sorter has no state;
// it runs under the style's lock and reads the records through their locked
// getters. Labels come from the browser's string tables.

#include <memory>

#include "browser/BbUIObject.h"

namespace browser {

// Sort keys that the library reads in a special way.
enum bbSortKeyId : int32_t {
    bbSortFNumber = 0x829D,
    bbSortIsoSpeed = 0x8827,
    bbSortShootingDate = 0x9003,
    bbSortDigitizedDate = 0x9004,
    bbSortExposureTime = 0x9201,
    bbSortExposureBias = 0x9204,
    bbSortFocalLength = 0x920A,
    bbSortName = 0x10001,
    bbSortFileType = 0x10002,
    bbSortModificationDate = 0x10003,
    bbSortFileSize = 0x10008,
    bbSortNone = 0x10009,
    bbSortImageSize = 0x30002,
    bbSortRating = 0x30006,
};

// Group keys.
enum bbGroupKeyId : int32_t {
    bbGroupNone = 0,
    bbGroupFileType = 0x10002,
    bbGroupFileSize = 0x10008,
    bbGroupImageSize = 0x30002,
    bbGroupFolderName = 0x40001,
    bbGroupFolderModified = 0x40002,
    bbGroupFolderCreated = 0x40003,
    bbGroupYear = 0x40004,
    bbGroupMonth = 0x40005,
    bbGroupDay = 0x40006,
    bbGroupCamera = 0x40007,
    bbGroupDayRun = 0x4000C,
};

class BbUIObjectSorter : public IBbUIObjectSorter {
public:
    std::unique_ptr<IBbUIObjectSorter> clone() const override;
    void group(BbUIObjectVector& children, const BbSortKey& sortKey, BbUIObjectVector& headers,
               const BbSortKey& groupKey) override;
    int32_t sort(BbUIObjectVector& children, const BbSortKey& key) override;
};

} // namespace browser
