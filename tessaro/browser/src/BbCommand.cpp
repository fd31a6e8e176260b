/*
 * Runs the background commands. The reading and saving ones hand their record to the accessor and
 * return its code unchanged, or kBbFailed when they hold no accessor. The other three work on the
 * scheduler instead: one turns a list of records into queued reads, one takes queued commands back
 * and one moves a list's commands forward.
 */
#include "tessaro_browser/BbCommand.h"

#include "imaging/XpPixmap.h"
#include "tessaro_browser/BbCommandScheduler.h"
#include "tessaro_browser/BbContents.h"
#include "tessaro_browser/IBbRecordOperations.h"

namespace tessaro_browser {

namespace {

constexpr int32_t kTagDateTimeOriginal = 36867;

} // namespace

XpResult BbCommandEnumFiles::execute()
{
    return accessor() ? accessor()->enumFiles(contents(), m_tagsFlag) : kBbFailed;
}

XpResult BbCommandReadFileInfo::execute()
{
    return accessor() ? accessor()->readFileInfo(contents()) : kBbFailed;
}

XpResult BbCommandReadThumbnail::execute()
{
    return accessor() ? accessor()->readThumbnail(contents()) : kBbFailed;
}

XpResult BbCommandReadTiffTag::execute()
{
    return accessor() ? accessor()->readTiffTag(contents()) : kBbFailed;
}

XpResult BbCommandReadLargeImage::execute()
{
    return accessor() ? accessor()->readLargeImage(contents()) : kBbFailed;
}

XpResult BbCommandCreateHistogram::execute()
{
    return accessor() ? accessor()->createHistogram(contents(), m_pixmap) : kBbFailed;
}

XpResult BbCommandReadHistogramFromDiskCache::execute()
{
    return accessor() ? accessor()->readHistogramFromDiskCache(contents()) : kBbFailed;
}

XpResult BbCommandSaveDiskCache::execute()
{
    return accessor() ? accessor()->saveThumbnailToDiskCache(contents(), m_pixmap, m_created, m_modified)
                      : kBbFailed;
}

// Goes through the records in list order and, for each, through the requested kinds, queuing what
// the record still lacks. Null entries and folders are passed over, and a missing or empty list or
// a missing scheduler counts as success.
XpResult BbCommnadCreateCommands::execute()
{
    if (!m_list || m_list->empty() || !m_scheduler)
        return XP_OK;
    for (const XpSharedPtr<BbContents>& record : *m_list) {
        if (!record || record->isFolder())
            continue;
        for (const auto& [kind, priority] : m_requests) {
            BbCommandPtr command;
            switch (kind) {
            case kBbCommandReadThumbnail:
                if (!record->thumbnail())
                    command.reset(new BbCommandReadThumbnail(record, m_accessor));
                break;
            case kBbCommandReadTiffTag:
                // The capture date stands for the whole tag read; no other property is looked at
                // here.
                if (!record->property(kTagDateTimeOriginal))
                    command.reset(new BbCommandReadTiffTag(record, m_accessor));
                break;
            case kBbCommandReadLargeImage:
                if (!record->largeImage())
                    command.reset(new BbCommandReadLargeImage(record, m_accessor));
                break;
            case kBbCommandCreateHistogram:
                // The empty pixmap makes the accessor take the record's own pictures. Unlike the
                // three kinds above, the two histogram kinds are queued without asking whether the
                // record has one already.
                command.reset(new BbCommandCreateHistogram(record, XpSharedPtr<XpPixmapBase>(), m_accessor));
                break;
            case kBbCommandReadHistogramFromDiskCache:
                command.reset(new BbCommandReadHistogramFromDiskCache(record, m_accessor));
                break;
            default:
                break;
            }
            if (!command)
                continue;
            command->setPriority(priority);
            // Appended unsorted, since one stable sort after the loops is cheaper than a sorted
            // insert per command. The executor runs commands under its command lock, so it pops
            // nothing before that sort is done.
            m_scheduler->schedule(command, false);
        }
    }
    m_scheduler->sortNormal();
    return XP_OK;
}

// A kind of 0 in the list takes back the record's waiting commands of whatever kind; an empty list
// of kinds cancels nothing.
XpResult BbCommnadCancelCommands::execute()
{
    if (m_scheduler)
        for (const int32_t kind : m_kinds)
            m_scheduler->cancel(m_contents, kind);
    return XP_OK;
}

// With a scheduler the answer is its own non-zero code, not XP_OK, so callers can't test this
// result for zero.
XpResult BbCommnadHurryUpCommands::execute()
{
    return m_scheduler ? m_scheduler->hurryUp(m_list) : XP_OK;
}

} // namespace tessaro_browser
