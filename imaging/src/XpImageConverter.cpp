/*
 * Converts a file by running an external program with the source and destination paths as
 * arguments, and follows it through the single bytes it writes to its output. A plus sign reports
 * a step, C the end, and E an error with a short code that is mapped to a result. After a
 * successful start the process is waited for on every path.
 */
#include "imaging/XpImageConverter.h"

#include <vector>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"

XpString XpImageConverterZX7ToQM2::GetDefaultConverterPath()
{
    return XpFileOperation::JoinPath(xpGetSpecialFolderPath(XP_FOLDER_PROGRAM, false), XP_RAW_CONVERTER_FILE_NAME);
}

XpString XpImageConverterZX7ToQM2::GetConverterPath() const
{
    return m_converterPath.IsEmpty() ? GetDefaultConverterPath() : m_converterPath;
}

XpResult XpImageConverterZX7ToQM2::MapErrorCode(int32_t code)
{
    if (code == 102)
        return XP_E_FILE_OPEN_FAILED;
    // An output of E203, for example, ends up here and is reported as a wrong format.
    if (code >= 201 && code <= 205)
        return XP_E_NOT_THIS_FORMAT;
    if ((code >= 301 && code <= 303) || (code >= 401 && code <= 403))
        return XP_E_FILE_CREATE_FAILED;
    if (code == 304)
        return XP_E_OUT_OF_MEMORY;
    return XP_E_IMAGE_DATA;
}

XpResult XpImageConverterZX7ToQM2::Convert(const XpString& source, const XpString& destination,
                                           IXpImageConverterZX7ToQM2Progress* progress)
{
    if (!XpFileOperation::FileExists(source))
        return XP_E_FILE_NOT_FOUND;
    XpResult result = Start(GetConverterPath(), std::vector<XpString>{source, destination}, XP_PROCESS_PRIORITY_NORMAL);
    if (result != XP_OK)
        return result;

    // One byte at a time: the protocol is a handful of bytes.
    auto readByte = [this](char& byte) { return ReadOutput(&byte, 1, nullptr); };
    double steps = 0.0;
    for (;;) {
        // Bytes other than the three known ones fall through and are skipped.
        char byte = 0;
        if ((result = readByte(byte)) != XP_OK)
            break;
        if (byte == '+') {
            steps += 1.0;
            if (progress)
                progress->Progress(steps);
        } else if (byte == 'C') {
            break;
        } else if (byte == 'E') {
            int32_t code = 0;
            bool digits = true;
            for (int i = 0; i < 3 && result == XP_OK; ++i) {
                if ((result = readByte(byte)) != XP_OK)
                    break;
                // F in the first place stands alone, so the two remaining places are not read.
                if (i == 0 && byte == 'F') {
                    result = XP_E_NOT_THIS_FORMAT;
                    break;
                }
                // Read as a decimal number up to the first byte that is no digit.
                if (digits && byte >= '0' && byte <= '9')
                    code = code * 10 + (byte - '0');
                else
                    digits = false;
            }
            if (result == XP_OK)
                result = MapErrorCode(code);
            break;
        }
    }

    const XpResult waited = Wait(nullptr);
    // A result from the protocol takes precedence over that of the wait. If the output simply
    // stopped, a failed wait explains more than the end of file; if the wait succeeded, the end of
    // file remains the error.
    if (result == XP_OK || (result == XP_E_FILE_EOF && waited != XP_OK))
        result = waited;
    return result;
}
