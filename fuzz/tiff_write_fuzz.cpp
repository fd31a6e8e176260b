// Writing tag structures back and editing files in place, on arbitrary
// input: each read mode's structure is stored, read again and stored again,
// and the second and third writes must be the same bytes; then every in-place
// edit runs on a copy of the input.
//
// Input starting with "Exif" 00 00 is an EXIF block as found in a JPEG file:
// the structure starts at the byte after it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "imaging/XpTiffInPlace.h"
#include "imaging/XpTiffTagManager.h"

namespace {

std::vector<uint8_t> store(XpTiffTagManager& tags)
{
    XpMemoryFile out;
    XpResult result = XP_OK;
    tags.Store(out, &result);
    if (result != XP_OK)
        return {};
    const auto* data = static_cast<const uint8_t*>(out.GetBuffer());
    return data ? std::vector<uint8_t>(data, data + out.GetSize()) : std::vector<uint8_t>();
}

// Stores what the bytes hold and reads the result back.
std::vector<uint8_t> restore(std::vector<uint8_t>& bytes, int mode)
{
    XpMemoryFile file(bytes.data(), bytes.size(), false);
    XpTiffTagManager tags;
    if (!tags.Load(file, mode))
        return {};
    return store(tags);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint64_t base = size >= 6 && memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;

    for (int mode = 0; mode <= 2; ++mode) {
        XpMemoryFile file(const_cast<uint8_t*>(data), size, false);
        file.Seek(int64_t(base), XP_SEEK_BEGIN);
        XpTiffTagManager tags;
        if (!tags.Load(file, mode))
            continue;
        std::vector<uint8_t> first = store(tags);
        if (first.empty())
            continue;
        std::vector<uint8_t> second = restore(first, mode);
        std::vector<uint8_t> third = restore(second, mode);
        // Once written, a structure reads back as it was written.
        if (second != third)
            abort();
    }

    // An owned copy that could grow, to see that nothing makes it.
    void* copy = malloc(size ? size : 1);
    if (!copy)
        return 0;
    memcpy(copy, data, size);
    XpMemoryFile file(copy, size, true);
    const XpDateTime date(2020, 1, 2, 3, 4, 5);
    uint32_t value = 3;
    xpWriteOrientationInPlace(file, base, 1, false);
    xpWriteDateTimeInPlace(file, base, date, false);
    xpSetDateTimeOriginal(file, base, date);
    xpWriteColorSpaceInPlace(file, base, 0xFFFF);
    xpReadWriteMakerNoteRating(file, base, false, &value);
    xpReadWriteMakerNoteRating(file, base, true, &value);
    xpReadWriteCurrentVersion(file, base, false, &value);
    xpReadWriteCurrentVersion(file, base, true, &value);
    xpSetMakerNotePreview(file, base, 8, 16);
    xpSetPreviewLocation(file, base, 8, 16);
    xpRemoveGpsPointer(file, base);
    // Nothing in place may change the stream's size.
    if (file.GetSize() != int64_t(size))
        abort();
    return 0;
}
