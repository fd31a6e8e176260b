/*
 * Keeps one set of export parameters per output type and moves the sets between memory and one
 * file each in the settings folder. The type number is the index of both the record array and the
 * file names, so the loops from kTypeRaw to kTypeTiff reach records and files alike. Reading
 * starts from the records the caller passes in, and a file that cannot be read leaves its record
 * as it was.
 */
#include "ui/BatchOutputRecords.h"

#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"

namespace {

bool isRecordType(int32_t type)
{
    return type >= BfExportParameters::kTypeRaw && type <= BfExportParameters::kTypeTiff;
}

} // namespace

BatchOutputRecords batchDefaultRecords()
{
    BatchOutputRecords records;
    for (int32_t type = BfExportParameters::kTypeRaw; type <= BfExportParameters::kTypeTiff; ++type)
        records[size_t(type)].setType(type);
    return records;
}

// An empty path stands for a type out of range or no settings folder; readBatchRecords and
// writeBatchRecords pass over it.
XpString batchRecordFilePath(const XpString& settingsFolder, int32_t type)
{
    if (!isRecordType(type) || settingsFolder.IsEmpty())
        return XpString();
    return XpFileOperation::JoinPath(settingsFolder, kBatchRecordFiles[size_t(type)]);
}

void readBatchRecords(const XpString& settingsFolder, BatchOutputRecords& records)
{
    for (int32_t type = BfExportParameters::kTypeRaw; type <= BfExportParameters::kTypeTiff; ++type) {
        const XpString path = batchRecordFilePath(settingsFolder, type);
        // Reads into a copy, so a file that fails half-way cannot leave a mixed record behind.
        BfExportParameters loaded = records[size_t(type)];
        if (!path.IsEmpty() && loaded.readFile(path) == XP_OK) {
            // The slot decides the type, whatever the file says, because DlgBatchDetail chooses
            // its enabled controls by it.
            loaded.setType(type);
            records[size_t(type)] = loaded;
        }
    }
}

int32_t writeBatchRecords(const XpString& settingsFolder, const BatchOutputRecords& records)
{
    int32_t written = 0;
    for (int32_t type = BfExportParameters::kTypeRaw; type <= BfExportParameters::kTypeTiff; ++type) {
        const XpString path = batchRecordFilePath(settingsFolder, type);
        BfExportParameters record = records[size_t(type)];
        if (!path.IsEmpty() && record.writeFile(path) == XP_OK)
            ++written;
    }
    // Less than the number of types when a file failed; the others are written all the same.
    return written;
}

XpString batchOutputSummary(int32_t type, const BfExportParameters& details)
{
    switch (type) {
    case BfExportParameters::kTypeJpeg: {
        // The quality number as decimal text is the key of its name, so 3 looks up "3".
        XpString quality;
        quality.Format(u"%d", details.quality());
        return bfGetColorSpaceName(details.colorSpace()) + u" " + bfGetGroupString(u"Strings/Quality", quality);
    }
    case BfExportParameters::kTypeTiff:
        return bfFormatString(u"Strings/BitCount", details.bitCount()) + u" " +
               bfGetColorSpaceName(details.colorSpace());
    default:
        return XpString();
    }
}
