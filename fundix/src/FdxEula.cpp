/*
 * Fills a control of an installer dialog with a licence text stored as UTF-16LE. The stream is
 * measured, read whole from its start and turned into UTF-8; that text becomes a QString and goes
 * to the control that bears the id, if it is of a supported class. A failed read ends the work
 * before the control is touched and, when a QApplication exists, is shown in a message box with
 * the system's own error text.
 */
#include "fundix/FdxEula.h"

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "base/XpAbstractFile.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
// More than an installer's licence ever holds; a larger stream is refused
// as a failed read rather than taken into memory.
constexpr int64_t kMaxEulaBytes = 64 << 20;

// The system's description of what a failed read of the licence met.
QString readErrorText(XpResult result, int64_t size)
{
    int error = EIO;
    switch (result) {
    case XP_E_FILE_NOT_FOUND:
    case XP_E_FILE_PATH_NOT_FOUND:
        error = ENOENT;
        break;
    case XP_E_FILE_ACCESS:
        error = EACCES;
        break;
    case XP_E_FILE_TOO_MANY_OPEN:
        error = EMFILE;
        break;
    case XP_E_OUT_OF_MEMORY:
        error = ENOMEM;
        break;
    case XP_E_FILE_DEVICE_NOT_READY:
        error = ENOMEDIUM;
        break;
    // fdxReadEulaText gives this code for a refused size too, so the size tells an oversized
    // stream from other failures.
    case XP_E_FILE_FAIL:
        if (size > kMaxEulaBytes)
            error = EFBIG;
        break;
    default:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes a code point, not a UTF-16 unit, and picks one to four bytes by its size: 0x20AC falls in
// the third range and becomes E2 82 AC. Surrogates must be resolved by the caller.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string fdxUtf16LeToUtf8(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> units;
    units.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // An odd last byte is taken as the low half of a unit whose high half is 0.
        const uint16_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint16_t unit = static_cast<uint16_t>(bytes[i] | (high << 8));
        // The text ends at the first zero unit, like a terminated string; bytes behind it are
        // dropped.
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
        // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step
        // of i skips the low half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so U+FFFD takes its place and
            // only this one unit is consumed.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

XpResult fdxReadEulaText(XpAbstractFile& stream, std::string& utf8)
{
    const int64_t size = stream.GetSize();
    if (size < 0 || size > kMaxEulaBytes)
        return XP_E_FILE_FAIL;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0) {
        XpResult result = stream.Seek(0, XP_SEEK_BEGIN);
        uint64_t got = 0;
        if (result == XP_OK)
            result = stream.Read(bytes.data(), bytes.size(), &got);
        if (result == XP_OK && got != bytes.size())
            result = XP_E_FILE_EOF;
        if (result != XP_OK)
            return result;
    }
    utf8 = fdxUtf16LeToUtf8(bytes);
    return XP_OK;
}

// Controls are found by object name, the id in decimal: id 1005 is the child named "1005", at any
// depth.
QWidget* fdxFindControl(QWidget* dialog, int32_t controlId)
{
    return dialog ? dialog->findChild<QWidget*>(QString::number(controlId)) : nullptr;
}

int32_t fdxSetEulaFromStream(QWidget* dialog, int32_t controlId, XpAbstractFile& stream)
{
    std::string text;
    if (const XpResult failed = fdxReadEulaText(stream, text); failed != XP_OK) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), readErrorText(failed, stream.GetSize()),
                            QMessageBox::Ok, dialog);
            box.exec();
        }
        return FDX_E_FAIL;
    }
    if (text.empty())
        return 0;
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The conversion drops a leading byte-order mark, which the text keeps
    // like any other character.
    constexpr char16_t kByteOrderMark = 0xFEFF;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0 && !shown.startsWith(QChar(kByteOrderMark)))
        shown.prepend(QChar(kByteOrderMark));
    // A missing control, or one of another class, fails the casts below and is left as it is,
    // still with the answer 0.
    QWidget* control = fdxFindControl(dialog, controlId);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(shown);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(shown);
    else if (auto* edit = qobject_cast<QTextEdit*>(control))
        edit->setPlainText(shown);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(shown);
    return 0;
}
