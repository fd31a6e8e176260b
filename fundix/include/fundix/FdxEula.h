#pragma once
// The licence text an installer shows: a UTF-16 file set as UTF-8 text into
// one control of the installer's dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "base/XpResult.h"

class QWidget;
class XpAbstractFile;

// E_FAIL of the exports.
inline constexpr int32_t FDX_E_FAIL = static_cast<int32_t>(0x80004005u);
// An argument the call cannot work with (E_INVALIDARG).
inline constexpr int32_t FDX_E_INVALIDARG = static_cast<int32_t>(0x80070057u);

// The UTF-8 form of UTF-16 little-endian bytes, from the first byte (a
// byte-order mark is a character like any other) up to the first zero
// unit; an odd last byte is paired with a zero byte; an unpaired surrogate
// becomes U+FFFD.
std::string fdxUtf16LeToUtf8(const std::vector<uint8_t>& bytes);

// Reads the whole stream from its start and converts it; 0, or the code of
// the read that failed.
XpResult fdxReadEulaText(XpAbstractFile& stream, std::string& utf8);

// The child of the dialog that stands for a numbered control (the name the
// window layer gives it: the number in decimal); null when none.
QWidget* fdxFindControl(QWidget* dialog, int32_t controlId);

// Sets the stream's text into the control (a QLabel, QLineEdit, QTextEdit
// or QPlainTextEdit): 0, also when the text is empty or there is no such
// control (nothing changes then). A read that fails answers E_FAIL and,
// while a QApplication runs, shows the system's text of a read error in a
// box captioned "Error".
int32_t fdxSetEulaFromStream(QWidget* dialog, int32_t controlId, XpAbstractFile& stream);
