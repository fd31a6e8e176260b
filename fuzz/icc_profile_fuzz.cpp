// Reads arbitrary bytes as an ICC profile, then each element reader on its
// own: the bytes as one element of that kind, with the element size the
// stream's, and with the size taken from the input's first four bytes (which
// may claim far more or less than the stream holds).

#include <cstddef>
#include <cstdint>

#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "imaging/XpIccProfile.h"

namespace {

template <class Element>
void readElement(XpMemoryFile& file, uint32_t size)
{
    Element element;
    file.Seek(0, XP_SEEK_BEGIN);
    element.read(file, size);
}

void readElements(XpMemoryFile& file, uint32_t size)
{
    readElement<textType>(file, size);
    readElement<textDescriptionType>(file, size);
    readElement<curveType>(file, size);
    readElement<multiLocalizedUnicodeType>(file, size);
    readElement<XYZType>(file, size);
    readElement<s15Fixed16ArrayType>(file, size);
    parametricCurveType para;
    file.Seek(0, XP_SEEK_BEGIN);
    if (para.read(file, size) == XP_OK)
        para.getFunctionType();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XpMemoryFile file(const_cast<uint8_t*>(data), size, false);
    icc_profile profile;
    profile.read(file);
    const icc_tag description = profile.getTag("desc");
    description.getTextDescription().getText().GetLength();
    profile.getTagSignatures();
    profile.getHeader().getProfileId();

    readElements(file, uint32_t(size));
    if (size >= 4) {
        const uint32_t claimed = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
        XpMemoryFile rest(const_cast<uint8_t*>(data + 4), size - 4, false);
        readElements(rest, claimed);
    }
    return 0;
}
