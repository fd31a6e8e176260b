#pragma once
// BbDatabaseAccessorOnFileSystem: the accessor whose records are image
// files. It reads, on the command worker, the file information (with the
// version previews of a directly readable VZK file), the tags and the
// rating stored in the file, the image size, thumbnails (from a THM side
// file, a side JPEG, the image the file keeps for display, or a fitted
// read) and large images fitted to the tile size, and it deletes files to
// the trash. The database itself is the subclass's.
//
// Version states keep the reason of a failed read (-1 unreadable, -2 the
// file is missing), so that the view does not ask again.

#include <cstdint>

#include "browser/BbDatabaseAccessor.h"
#include "browser/BbFileIo.h"

namespace browser {

// File types of side files and burst grids.
inline constexpr int32_t kBbTypeBurstGrid = 0x10000102;
inline constexpr int32_t kBbTypeThm = 0x10000105;

class BbDatabaseAccessorOnFileSystem : public BbDatabaseAccessor {
public:
    using BbDatabaseAccessor::BbDatabaseAccessor;

    // Whether path 0 may not be written.
    virtual bool isReadOnly(const XpSharedPtr<BbContents>& contents) const;

    // Size and dates of path 0, and the versions: 0, or the mapped code when
    // the file cannot be opened (the record is left as it was).
    XpResult readFileInformation(const XpSharedPtr<BbContents>& contents) override;
    // Shooting values, image size and the rating stored in the file; 0xC401
    // without tags, 0xC002 without a record.
    virtual XpResult readTags(const XpSharedPtr<BbContents>& contents);
    // The current version's thumbnail; 0xC401 when there is one already
    // (unless forced) or none could be read.
    XpResult readThumbnail(const XpSharedPtr<BbContents>& contents, bool force) override;
    // The thumbnail as a fitted, sharpened read of path 0 (else path 1).
    virtual XpResult readFittedThumbnail(const XpSharedPtr<BbContents>& contents, bool force);
    // The large image fitted into the size; 0xC002 when the record's large
    // image has that width or height already.
    XpResult readLargeImage(const XpSharedPtr<BbContents>& contents, XpPointTemplate<int32_t> size,
                            bool force) override;
    XpResult readVersionThumbnail(const XpSharedPtr<BbContents>& contents, bool force,
                                  int32_t versionIndex) override;

    // updateFile for each record in order: the last non-zero answer, or 0.
    virtual XpResult applyToList(const XpSharedPtr<BbContentsVector>& records, int32_t value);
    // Writes a value into a record's file; 0xC001 here.
    virtual XpResult updateFile(const XpSharedPtr<BbContents>& contents, int32_t value);
    virtual XpResult setRating(const XpSharedPtr<BbContents>& contents, int32_t rating);
    // Moves path 0 to the trash; 0xC000 without a record.
    virtual XpResult deleteContents(const XpSharedPtr<BbContents>& contents);
    // 306 writes DateTime (and the file time), 36867 DateTimeOriginal;
    // 0xC000 for other tags.
    XpResult writeDate(const XpString& path, const XpDateTime& date, int32_t tag);

    // Tells the user about a failure: the error text of the code with the
    // argument, as an error prompt on the browser's bus.
    void reportError(XpResult code, const XpString& argument);
    // Asks the user, unless `answer` holds 32 already: a warning whose text
    // is the format under the key applied to the argument, with Yes and No
    // (yesNo) or Yes, No and Cancel; waits for it (running the program's
    // messages) and stores the button chosen in `answer`.
    void askWarning(int32_t* answer, const XpString& key, const XpString& argument, bool yesNo);
    // Whether the current version can be shown: 0xC306 when the file is
    // missing, 0xC30A when it cannot be read, 0 otherwise.
    XpResult readImageQuality(const XpSharedPtr<BbContents>& contents);

    const BbFileIo& io() const { return m_io; }

private:
    // The current version's state after a failed read: -2 when path 0 is
    // gone, else -1.
    void markFailed(BbContents& contents);

    BbFileIo m_io;
};

} // namespace browser
