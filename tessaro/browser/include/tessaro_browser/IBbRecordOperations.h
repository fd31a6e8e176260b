#pragma once
// The reads and writes the background commands ask of the file-system
// accessor, one record at a time. Every operation runs on the command
// executor's worker thread and answers 0 or the accessor's code; a folder
// record is only ever listed.

#include "base/XpDateTime.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"

class XpPixmapBase;

namespace tessaro_browser {

class BbContents;

class IBbRecordOperations {
public:
    virtual ~IBbRecordOperations() = default;

    // Lists the folder record into children; with tagsFlag 1 reads their
    // tags too.
    virtual XpResult enumFiles(const XpSharedPtr<BbContents>& folder, int32_t tagsFlag) = 0;
    // Path, display name, file type, size and date, then notification.
    virtual XpResult readFileInfo(const XpSharedPtr<BbContents>& contents) = 0;
    virtual XpResult readThumbnail(const XpSharedPtr<BbContents>& contents) = 0;
    virtual XpResult readTiffTag(const XpSharedPtr<BbContents>& contents) = 0;
    virtual XpResult readLargeImage(const XpSharedPtr<BbContents>& contents) = 0;
    // From the pixmap when it is not empty, else from the record's pictures.
    virtual XpResult createHistogram(const XpSharedPtr<BbContents>& contents,
                                     const XpSharedPtr<XpPixmapBase>& pixmap) = 0;
    virtual XpResult readHistogramFromDiskCache(const XpSharedPtr<BbContents>& contents) = 0;
    // Stores the pixmap as the record's cached thumbnail, valid for a file
    // with those creation and last-write times.
    virtual XpResult saveThumbnailToDiskCache(const XpSharedPtr<BbContents>& contents,
                                              const XpSharedPtr<XpPixmapBase>& pixmap, const XpDateTime& created,
                                              const XpDateTime& modified) = 0;
};

} // namespace tessaro_browser
