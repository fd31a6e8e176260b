/*
 * Converts a file on a worker thread into a new, uniquely named .QM2 file and reports by
 * notifications. start stores both paths before it creates the thread, because the worker reads
 * them from this object without a lock. wait joins the thread and makes room for another start;
 * the destructor calls it too, since the worker uses this object until it ends.
 */
#include "framework/convert/BfVZKConverter.h"

#include <cmath>
#include <limits>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"

namespace {

// Digits of the counter in the output's name.
constexpr int32_t kCounterDigits = 8;

// The percentage as a whole number, with the thread's rounding (toward
// zero on our threads); values no integer can hold are kept within reach.
int32_t wholePercent(double percent)
{
    // NaN fails both comparisons below and would otherwise reach lrint, which has no defined
    // result for it.
    if (std::isnan(percent))
        return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (percent <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (percent >= highest)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lrint(percent));
}

} // namespace

BfVZKConverter::BfVZKConverter(const XpString& converterPath, const XpString& outputFolder)
    : m_outputFolder(outputFolder), m_converter(converterPath)
{
}

BfVZKConverter::~BfVZKConverter()
{
    wait();
}

XpResult BfVZKConverter::start(const XpString& source, XpString& output)
{
    // A finished conversion also blocks a new start until wait has joined its thread.
    if (m_thread)
        return XP_E_FAIL;
    const XpString folder = m_outputFolder.IsEmpty() ? xpGetSpecialFolderPath(XP_FOLDER_TEMP, false) : m_outputFolder;
    const XpString path =
        XpFileOperation::CreateUniqueFile(folder, XpFileOperation::GetTitle(source), kCounterDigits, XpString(),
                                          XpString(u".QM2"));
    if (path.IsEmpty())
        return XP_E_FILE_FAIL;
    m_sourcePath = source;
    m_outputPath = path;
    m_thread = createWorker();
    if (!m_thread) {
        // Nothing will ever write the file or report on it.
        XpFileOperation::DeletePermanently(path);
        return XP_E_SYNC_SYSTEM;
    }
    // The caller's string is written only on success.
    output = path;
    return XP_OK;
}

XpResult BfVZKConverter::wait()
{
    if (!m_thread)
        return XP_OK;
    XpThread* thread = m_thread;
    // Cleared first, so that a further wait returns XP_OK at once and no thread is joined twice.
    m_thread = nullptr;
    return XpThread::Join(thread);
}

void BfVZKConverter::Progress(double percent)
{
    XpSharedPtr<BfNotificationProgress> progress(
        new BfNotificationProgress(XpSharedPtr<BfDocument>(), bfNotificationVzkConversionProgress,
                                   XpSharedPtr<BfObject>()));
    progress->setPercent(wholePercent(percent));
    bfPostNotification(progress);
}

XpThread* BfVZKConverter::createWorker()
{
    return XpThread::Create(&BfVZKConverter::run, this);
}

uint32_t BfVZKConverter::run(void* argument)
{
    auto* self = static_cast<BfVZKConverter*>(argument);
    const XpResult result = self->m_converter.Convert(self->m_sourcePath, self->m_outputPath, self);
    // Posted after a failed conversion as well; the result itself travels only in the return value
    // of the thread.
    bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
        XpSharedPtr<BfDocument>(), bfNotificationVzkConversionFinished, XpSharedPtr<BfObject>(), false, true)));
    return static_cast<uint32_t>(result);
}
