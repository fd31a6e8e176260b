#pragma once
// The rows of the information palette for one document: the file's name
// and kind, the size of the developed image, the shooting data of its TIFF,
// EXIF and maker-note tags and its colour mode, each as a label and a value
// text in display order. Labels and most value names come from the string
// table ("InformationPanel/...", "ExifTag/...", "VizeTag/...",
// "ColorMode", ...).
//
// Missing tags, IFDs and keys give empty values (or the fallbacks named
// below), never a failure. A document that is not loaded gives no rows.

#include <vector>

#include "base/XpString.h"

class BfDocument;
class BfStringsManager;

struct BfInformationRow {
    XpString label;
    XpString value;

    friend bool operator==(const BfInformationRow&, const BfInformationRow&) = default;
};

// The rows of a loaded document, read under its shared lock; texts from
// `strings` (null: empty texts). The size rows are there once image 0 has
// its finished full-size pixmap.
std::vector<BfInformationRow> bfBuildInformationRows(BfDocument& document, const BfStringsManager* strings);

// The colour mode of table value 45097 of the maker note (0 and more).
int32_t bfColorModeOfMakerNoteValue(int32_t value);
