#pragma once
// BfPixmapQMT: the RAW file's data as a pixmap of type 4. It holds no
// pixels: the RAW data stays in the document's RawImageFile, from which the
// RAW converter renders. The pixmap only carries the image's dimensions,
// level, orientation and colour space, so that it can head a conversion
// chain (4 -> 5 -> 6) like any other source pixmap.
//
// Its storage describes one plane of 16-bit samples, width x height, rows
// of 2 x width bytes (and three empty planes), with a byte size of
// 2 x width x height, but allocates nothing: the storage's data address is
// a placeholder that is never to be read, and its planes have no data.

#include "framework/BfPixmap.h"

class BfPixmapQMT : public BfPixmap {
public:
    BfPixmapQMT();
    ~BfPixmapQMT() override;

    int32_t type() const override { return kTypeRawData; }
    // A new RAW-data pixmap of the same size and attributes. A RAW-data
    // pixmap never has a source and is shared between the slots, so this
    // is not normally asked for.
    XpSharedPtr<BfPixmap> clone() const override;
    XpResult createStorage() override;
    // Sizes target and copies the attributes; there are no pixels to copy.
    XpSharedPtr<BfPixmap> copyTo(const XpSharedPtr<BfPixmap>& target) const override;
};
