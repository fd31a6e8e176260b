#pragma once
// The background work of the converter's browser, one command per piece.
//
// Work commands (kinds 0x101 to 0x109) each read or write one thing of one
// record through the file-system accessor's record operations; control
// commands (kinds with bit 0x200) act on the command queue: they make the
// work commands the visible tiles need, cancel the queued work of a record,
// or move the queued work of the visible records forward. Commands travel as
// XpSharedPtr<BbCommand>; `execute` runs once, on the executor's worker,
// while the executor holds its command lock, and its result is not looked
// at. Only priority may change, and only before the command is queued.
//
// The kind codes of the reading commands double as the codes by which the
// notifications name what was read: 0x102 file information, 0x103
// thumbnail, 0x104 tags, 0x105 large image, 0x107 and 0x108 histogram.

#include <cstdint>
#include <utility>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"

class XpPixmapBase;

namespace tessaro_browser {

class BbContents;
class BbCommandScheduler;
class IBbRecordOperations;

inline constexpr int32_t kBbCommandEnumFiles = 0x101;
inline constexpr int32_t kBbCommandReadFileInfo = 0x102;
inline constexpr int32_t kBbCommandReadThumbnail = 0x103;
inline constexpr int32_t kBbCommandReadTiffTag = 0x104;
inline constexpr int32_t kBbCommandReadLargeImage = 0x105;
inline constexpr int32_t kBbCommandReadFullImage = 0x106;
inline constexpr int32_t kBbCommandCreateHistogram = 0x107;
inline constexpr int32_t kBbCommandReadHistogramFromDiskCache = 0x108;
inline constexpr int32_t kBbCommandSaveDiskCache = 0x109;
inline constexpr int32_t kBbCommandCreateCommands = 0x201;
inline constexpr int32_t kBbCommandCancelCommands = 0x202;
inline constexpr int32_t kBbCommandHurryUpCommands = 0x203;
inline constexpr int32_t kBbCommandControlBit = 0x200;

using BbContentsList = std::vector<XpSharedPtr<BbContents>>;
using BbContentsListPtr = XpSharedPtr<BbContentsList>;
// What to read for the records the view asks about: (kind, priority).
using BbCommandRequests = std::vector<std::pair<int32_t, int32_t>>;

class BbCommand {
public:
    BbCommand(int32_t kind, int32_t priority, bool cancellable)
        : m_kind(kind), m_priority(priority), m_cancellable(cancellable)
    {
    }
    virtual ~BbCommand() = default;
    BbCommand(const BbCommand&) = delete;
    BbCommand& operator=(const BbCommand&) = delete;

    virtual XpResult execute() = 0;
    // The record the command is about; empty for control commands.
    virtual XpSharedPtr<BbContents> contents() const { return XpSharedPtr<BbContents>(); }

    int32_t kind() const { return m_kind; }
    bool isControl() const { return (m_kind & kBbCommandControlBit) != 0; }
    int32_t priority() const { return m_priority; }
    // Before the command is queued.
    void setPriority(int32_t priority) { m_priority = priority; }
    // Dropped when another folder is opened.
    bool isCancellable() const { return m_cancellable; }

private:
    const int32_t m_kind;
    int32_t m_priority;
    const bool m_cancellable;
};

using BbCommandPtr = XpSharedPtr<BbCommand>;

class BbCommandAboutContents : public BbCommand {
public:
    BbCommandAboutContents(int32_t kind, int32_t priority, bool cancellable, const XpSharedPtr<BbContents>& contents,
                           IBbRecordOperations* accessor)
        : BbCommand(kind, priority, cancellable), m_contents(contents), m_accessor(accessor)
    {
    }
    XpSharedPtr<BbContents> contents() const override { return m_contents; }

protected:
    IBbRecordOperations* accessor() const { return m_accessor; }

private:
    const XpSharedPtr<BbContents> m_contents;
    IBbRecordOperations* const m_accessor; // not owned
};

class BbCommandEnumFiles final : public BbCommandAboutContents {
public:
    BbCommandEnumFiles(const XpSharedPtr<BbContents>& contents, int32_t tagsFlag, IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandEnumFiles, 5, true, contents, accessor), m_tagsFlag(tagsFlag)
    {
    }
    XpResult execute() override;
    int32_t tagsFlag() const { return m_tagsFlag; }

private:
    const int32_t m_tagsFlag;
};

class BbCommandReadFileInfo final : public BbCommandAboutContents {
public:
    BbCommandReadFileInfo(const XpSharedPtr<BbContents>& contents, IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandReadFileInfo, 3, true, contents, accessor)
    {
    }
    XpResult execute() override;
};

class BbCommandReadThumbnail final : public BbCommandAboutContents {
public:
    BbCommandReadThumbnail(const XpSharedPtr<BbContents>& contents, IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandReadThumbnail, 3, true, contents, accessor)
    {
    }
    XpResult execute() override;
};

class BbCommandReadTiffTag final : public BbCommandAboutContents {
public:
    BbCommandReadTiffTag(const XpSharedPtr<BbContents>& contents, IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandReadTiffTag, 3, true, contents, accessor)
    {
    }
    XpResult execute() override;
};

class BbCommandReadLargeImage final : public BbCommandAboutContents {
public:
    BbCommandReadLargeImage(const XpSharedPtr<BbContents>& contents, IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandReadLargeImage, 2, true, contents, accessor)
    {
    }
    XpResult execute() override;
};

class BbCommandCreateHistogram final : public BbCommandAboutContents {
public:
    BbCommandCreateHistogram(const XpSharedPtr<BbContents>& contents, const XpSharedPtr<XpPixmapBase>& pixmap,
                             IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandCreateHistogram, 3, true, contents, accessor), m_pixmap(pixmap)
    {
    }
    XpResult execute() override;

private:
    const XpSharedPtr<XpPixmapBase> m_pixmap;
};

class BbCommandReadHistogramFromDiskCache final : public BbCommandAboutContents {
public:
    BbCommandReadHistogramFromDiskCache(const XpSharedPtr<BbContents>& contents, IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandReadHistogramFromDiskCache, 3, true, contents, accessor)
    {
    }
    XpResult execute() override;
};

// Not cancellable: a thumbnail that was read is written to the cache even
// when another folder is opened meanwhile.
class BbCommandSaveDiskCache final : public BbCommandAboutContents {
public:
    BbCommandSaveDiskCache(const XpSharedPtr<BbContents>& contents, const XpSharedPtr<XpPixmapBase>& pixmap,
                           const XpDateTime& created, const XpDateTime& modified, IBbRecordOperations* accessor)
        : BbCommandAboutContents(kBbCommandSaveDiskCache, 1, false, contents, accessor), m_pixmap(pixmap),
          m_created(created), m_modified(modified)
    {
    }
    XpResult execute() override;

private:
    const XpSharedPtr<XpPixmapBase> m_pixmap;
    const XpDateTime m_created;
    const XpDateTime m_modified;
};

// Makes the work commands for the listed records: for every file record,
// per request in order, 0x103 unless it has a thumbnail, 0x104 unless it
// has property 36867, 0x105 unless it has a large image, 0x107 and 0x108
// always, nothing for other kinds; each with its request's priority,
// appended to the normal level, which is then sorted by priority.
class BbCommnadCreateCommands final : public BbCommand {
public:
    BbCommnadCreateCommands(const BbContentsListPtr& list, const BbCommandRequests& requests,
                            BbCommandScheduler* scheduler, IBbRecordOperations* accessor)
        : BbCommand(kBbCommandCreateCommands, 5, true), m_list(list), m_requests(requests), m_scheduler(scheduler),
          m_accessor(accessor)
    {
    }
    XpResult execute() override;

private:
    const BbContentsListPtr m_list;
    const BbCommandRequests m_requests;
    BbCommandScheduler* const m_scheduler;
    IBbRecordOperations* const m_accessor;
};

// Removes the queued work of the record, kind by kind (0 for any kind).
class BbCommnadCancelCommands final : public BbCommand {
public:
    BbCommnadCancelCommands(const XpSharedPtr<BbContents>& contents, const std::vector<int32_t>& kinds,
                            BbCommandScheduler* scheduler)
        : BbCommand(kBbCommandCancelCommands, 5, true), m_contents(contents), m_kinds(kinds), m_scheduler(scheduler)
    {
    }
    XpResult execute() override;

private:
    const XpSharedPtr<BbContents> m_contents;
    const std::vector<int32_t> m_kinds;
    BbCommandScheduler* const m_scheduler;
};

// Moves the queued work of the listed records to the urgent level.
class BbCommnadHurryUpCommands final : public BbCommand {
public:
    BbCommnadHurryUpCommands(const BbContentsListPtr& list, BbCommandScheduler* scheduler)
        : BbCommand(kBbCommandHurryUpCommands, 5, true), m_list(list), m_scheduler(scheduler)
    {
    }
    XpResult execute() override;

private:
    const BbContentsListPtr m_list;
    BbCommandScheduler* const m_scheduler;
};

} // namespace tessaro_browser
