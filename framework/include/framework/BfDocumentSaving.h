#pragma once
// The pieces of saving and exporting a document that the document
// controller puts together: the JPEG quality of a quality step, the writer
// of an export record, handing a writer to its document and starting it,
// the file an export for another application goes into, and removing the
// temporary file a converted document was read from.
//
// All may be called from any thread; none takes a lock of the document.

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"

class BfDocument;
class BfDocumentWriter;
class BfExportParameters;

// The string-table key holding the JPEG quality of a quality step:
// "Strings/Quality/LowValue" (0), ".../MiddleValue" (1), ".../MaxValue" (3),
// ".../HighValue" (2 and any other step).
XpString bfJpegQualityKey(int32_t step);
// The quality of the step: the leading decimal number of the key's text
// (blanks and a sign allowed before it, anything after it ignored); 70 when
// the text holds no number or one below 1, 100 for one above 100.
int32_t bfJpegQuality(int32_t step);

// The writer of an export record, without refresh: a RAW writer for type 1,
// JPEG at the quality of the record's step for 2, TIFF at its bit count for
// 3; empty for any other type.
XpSharedPtr<BfDocumentWriter> bfCreateExportWriter(const BfExportParameters& parameters);

// Posts the error prompt of a failed save or export (10003) for the
// document, not waited for: the name and the text of the code, or reason
// in its place where one is given. Answers the message posted.
XpString bfReportSaveError(const XpSharedPtr<BfDocument>& document, XpResult code, const XpString& name,
                       const XpString& reason = XpString());

// Hands the writer to the document (BfDocument::setWriter; it keeps it
// whatever happens) and starts it on the path. 0, or the start's code
// (0x810D, 0x8200), which is also reported as an error (10003) with the
// document's file name. The caller has withdrawn the document's
// conversions before.
XpResult bfStartDocumentWriter(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfDocumentWriter>& writer,
                               const XpString& path);

// The extension of an output type: ".VZK" (1), ".JPG" (2), ".TIF" (3); empty
// for another type.
XpString bfOutputExtension(int32_t type);
// The folder of this session's exports for other applications: a folder
// only the user may enter, made in the temporary folder on first use (and
// again when it has gone) and named with the process's id; empty when it
// cannot be made.
XpString bfPrivateExportFolder();
// The end of the session's exports: the folder goes when nothing is left in
// it. Exports handed to other applications stay for them (they may still be
// starting); a later start removes the folder once this process has ended
// (bfRemoveAbandonedExportFolders).
void bfRemovePrivateExportFolder();
// Removes the export folders, with what is left in them, of the user's
// sessions whose process has ended.
void bfRemoveAbandonedExportFolders();
// Makes the file an export of the type goes into: "EXP00001" plus the
// type's extension in the folder, or the first of "EXP00002", "EXP00003",
// ... that does not exist yet. The file is made empty and exclusively, so
// no other program's file or link is ever written through. 0 and the path,
// 0x8000 for another type, else the file code of the failed creation.
XpResult bfCreateExportFile(const XpString& folder, int32_t type, XpString& path);

// Removes the temporary file a converted document was read from: 0x8101
// for an empty document or one read from its own file (paths compared
// without regard to case), 0 without deleting for a repaired copy (the
// next open of its file takes it again), else the deletion's result.
XpResult bfDeleteConvertedFile(const XpSharedPtr<BfDocument>& document);
