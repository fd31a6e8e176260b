#pragma once
// The reader of a file type.
//
// Callers that only read images never construct a format class themselves:
// they ask for the XpImageIo that fits a file's type code (XpFileType.h) or
// path. Every call makes a new reader with its default settings; nothing is
// cached, and the functions may be called from any thread. Writers are
// constructed directly with their settings.
//
//   JPEG (every code whose bits 8 to 15 are 1, ".thm" included)  XpImageIoJpeg
//   TIFF                                                        XpImageIoTiff
//   .QMT, .QM2, .VZK                                            XpImageIoQMT_RAW
//   anything else (folders, GIF, other RAW formats, movies)     none

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpTiffTagManager.h"

// A new reader for the type code; an empty pointer for a type without one,
// or when memory runs out.
XpSharedPtr<XpImageIo> xpCreateImageIo(uint32_t typeCode);
// The reader for the type the path's extension gives (xpGetFileType).
XpSharedPtr<XpImageIo> xpCreateImageIoForFile(const XpString& path);
// The tags of the file through the reader of its type; an empty pointer when
// there is no reader or the tags cannot be read.
XpSharedPtr<XpTiffTagManager> xpReadTagManagerForFile(const XpString& path);
