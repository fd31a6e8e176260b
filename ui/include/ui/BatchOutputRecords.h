#pragma once
// The output details both programs' batch dialogs remember for each output
// type (1 RAW with parameters, 2 JPEG, 3 TIFF): one BfExportParameters per
// type, kept in "BatchParameter<word>.xml" in the program's settings folder,
// read when a batch dialog opens and written when it closes; and the short
// summary of a type's details that the dialogs show beside the type.

#include <array>
#include <cstdint>

#include "base/XpString.h"
#include "framework/BfExportParameters.h"

// Indexed by output type; index 0 is not used.
using BatchOutputRecords = std::array<BfExportParameters, 4>;

// The record files' names, by output type 1, 2 and 3.
inline constexpr std::array<const char16_t*, 4> kBatchRecordFiles = {
    nullptr, u"BatchParameterQmt.xml", u"BatchParameterJpeg.xml", u"BatchParameterTiff.xml"};

// Fresh records: each of types 1 to 3 with its type set.
BatchOutputRecords batchDefaultRecords();

// The record file of a type in the settings folder; empty for a type out of
// range or an empty folder.
XpString batchRecordFilePath(const XpString& settingsFolder, int32_t type);

// Reads the three records from the folder. A missing or unreadable file
// leaves its record as it was; a file read keeps its own type's number
// whatever it holds.
void readBatchRecords(const XpString& settingsFolder, BatchOutputRecords& records);
// Writes the three records into the folder; a file that cannot be written
// only costs the next batch its starting point. The number written.
int32_t writeBatchRecords(const XpString& settingsFolder, const BatchOutputRecords& records);

// JPEG: the colour space's name, a blank and the quality's text; TIFF: the
// bit count's text, a blank and the colour space's name; other types: empty.
XpString batchOutputSummary(int32_t type, const BfExportParameters& details);
