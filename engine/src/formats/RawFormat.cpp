/*
 * Tells the raw formats apart by the version bytes in the maker note, which is reached from IFD0
 * through the EXIF IFD. A refused camera model is reported separately, by its software text or,
 * when the maker note cannot be read, by its model text.
 */
#include "engine/formats/RawFormat.h"

#include <cstring>

#include "AsciiCase.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffStream.h"

namespace vize_moriva {

namespace {

constexpr int32_t kTagModel = 0x110;
constexpr int32_t kTagSoftware = 0x131;
constexpr int32_t kTagExif = 0x8769;
constexpr int32_t kTagMakerNote = 0x927C;
constexpr int32_t kTagFormatVersion = 0xB000;
constexpr int32_t kTagQmtFormat = 3;

bool isRefusedSoftware(const char* software)
{
    // The software of that camera names the model and then its version.
    constexpr size_t nameLength = sizeof kRefusedModelName - 1;
    // The length test leaves room for the name and the two characters of " v", so both comparisons
    // stay inside the text.
    return software && std::strlen(software) >= nameLength + 2 &&
           equalsIgnoringCase(software, kRefusedModelName, nameLength) &&
           equalsIgnoringCase(software + nameLength, " v", 2);
}

} // namespace

int32_t detectRawFormat(const uint8_t* image, int32_t size, int32_t type)
{
    TiffStream stream;
    TiffHeader header;
    if (!stream.attachMemory(image, size) || !header.open(&stream))
        return kDetectNotRaw;
    const TiffIfd& ifd0 = *header.ifd0();

    // The caller's type matters only here; the later tests depend on the image alone.
    if (type == kFormatVzk && isRefusedSoftware(ifd0.readString(kTagSoftware).get()))
        return kDetectRefusedModel;

    TiffIfd exif;
    if (!exif.read(&stream, ifd0.value(kTagExif)))
        return kDetectNotRaw;

    TiffIfd makerNote;
    if (!makerNote.read(&stream, exif.value(kTagMakerNote))) {
        const TiffText model = ifd0.readString(kTagModel);
        return model && equalsIgnoringCase(model.get(), kRefusedModelName) ? kDetectRefusedModel : kDetectNotRaw;
    }

    const int32_t major = makerNote.readInlineByte(kTagFormatVersion, 0);
    const int32_t minor = makerNote.readInlineByte(kTagFormatVersion, 1);
    if (major > 3)
        return kDetectUnknownVersion;
    if (major == 1 || major == 2)
        return kFormatQm2;
    // Bytes 3, 0 give kFormatVzk, while 3, 1 give kDetectUnknownVersion.
    if (major == 3)
        return minor <= 0 ? kFormatVzk : kDetectUnknownVersion;
    // Only a major of 0 or below gets this far, so this tag cannot override a known version.
    return makerNote.readInlineByte(kTagQmtFormat, 3) == 1 ? kFormatQmt : kDetectNotRaw;
}

} // namespace vize_moriva
