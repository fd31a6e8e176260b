#pragma once
// Converters that show one property of a contents record as a caption text:
// the name, a date, the camera, an exposure value, the file type or the
// image size. A tile painter makes the converters it needs once and calls
// them for every tile; they keep no state between calls and read the record
// through its locked getters.

#include <cstdint>
#include <memory>

#include "base/XpString.h"

namespace browser {

class BbContents;

namespace BbContentsToString {

class IConverter {
public:
    virtual ~IConverter() = default;
    virtual XpString convert(const BbContents& contents) const = 0;
};

// The converter of a property id (see bbPropertyId: make, model, F-number,
// ISO, shooting date, exposure time, focal length, name, file type,
// modification and creation date, image size, flash); null for any other
// id. The option is not used.
std::unique_ptr<IConverter> createConverter(int32_t id, int32_t option = 1);

} // namespace BbContentsToString

} // namespace browser
