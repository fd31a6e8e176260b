#pragma once
// Text input and output on any stream (XpAbstractFile), for the installer
// support library.
//
// A disk file opened with the text bit (FDX_FILE_TEXT, bit 0x10 of XpFile's
// open mode) holds a line end as CR LF, which is LF in memory: GetChar reads
// CR LF as LF, and PutChar writes LF as CR LF. Every other stream, and a
// file opened without the bit, keeps its bytes as they are. Texts are
// narrow (UTF-8) bytes.
//
// Results are the stream's own codes (0x8103 at the end of the stream),
// 0x8102 for a null buffer or text, 0x8104 for a line that does not fit.

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpString.h"

class XpAbstractFile;

// The text bit of XpFile's open mode.
inline constexpr int32_t FDX_FILE_TEXT = 0x10;
// The largest buffer fdxReadLineString takes: lines of up to
// FDX_MAX_LINE - 2 bytes are read (a buffer must hold the terminator and
// one byte more than the line, see fdxReadLine).
inline constexpr int32_t FDX_MAX_LINE = 1 << 20;
// A line does not fit its buffer.
inline constexpr XpResult FDX_E_LINE_TOO_LONG = 0x8104;

// Whether the stream is a disk file opened with the text bit.
bool fdxIsTextMode(const XpAbstractFile& file);

// One byte as it stands in the stream.
XpResult fdxReadRawChar(XpAbstractFile& file, char& ch);
XpResult fdxWriteRawChar(XpAbstractFile& file, char ch);

// One character: in text mode CR LF reads as LF; a CR followed by anything
// else reads as CR, and the byte after it is read again next. A CR that is
// the stream's last byte is lost: the answer is the end of the stream.
XpResult fdxGetChar(XpAbstractFile& file, char& ch);
// One character; in text mode LF is written as CR LF.
XpResult fdxPutChar(XpAbstractFile& file, char ch);
// The characters of a zero-terminated text, up to the first failure.
XpResult fdxPutString(XpAbstractFile& file, const char* text);

// Reads up to the next LF into buffer (size bytes, the terminator
// included), without the LF. 0x8104 when size - 1 characters came without
// an LF; the end of the stream ends the line with 0 (an empty line at the
// very end).
XpResult fdxReadLine(XpAbstractFile& file, char* buffer, int32_t size);
// The next line, whatever its length up to FDX_MAX_LINE - 2 bytes: a line that does
// not fit is read again from its start into a buffer twice as large (256,
// 512, ... bytes). 0x8104, with the stream back at the line's start, for a
// longer line; 0x8401 when no buffer can be had.
XpResult fdxReadLineString(XpAbstractFile& file, XpStringA& line);
