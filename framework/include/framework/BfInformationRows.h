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

#include <utility>
#include <vector>

#include "base/XpString.h"

class BfDocument;
class BfStringsManager;
class XpTiffTagManager;

struct BfInformationRow {
    BfInformationRow() = default;
    BfInformationRow(XpString labelText, XpString valueText, XpString labelKey = XpString())
        : label(std::move(labelText)), value(std::move(valueText)), key(std::move(labelKey))
    {
    }

    XpString label;
    XpString value;
    // The string-table key of the label ("InformationPanel/25"), by which a
    // caller finds a row wherever it stands; no part of the comparison.
    XpString key;

    friend bool operator==(const BfInformationRow& a, const BfInformationRow& b)
    {
        return a.label == b.label && a.value == b.value;
    }
};

// The rows of a loaded document, read under its shared lock; texts from
// `strings` (null: empty texts). The size rows are there once image 0 has
// its finished full-size pixmap.
std::vector<BfInformationRow> bfBuildInformationRows(BfDocument& document, const BfStringsManager* strings);

// String tables searched in order, the first non-empty text winning (a null
// entry is skipped).
using BfStringTables = std::vector<const BfStringsManager*>;
// The same with texts from several tables; the tag values are named from
// the first one.
std::vector<BfInformationRow> bfBuildInformationRows(BfDocument& document, const BfStringTables& tables);

// The colour mode of table value 45097 of the maker note (0 and more).
int32_t bfColorModeOfMakerNoteValue(int32_t value);

// The colour mode the maker note names when it gives no table value: its
// colour-mode name ("Standard" 2, "Real" 3, "Vivid" 4, "Adobe" 5, "None" 6,
// by beginning and without regard to case), else its colour-mode byte plus
// 2; negative when the file tells none.
int32_t bfColorModeOfMakerNoteTexts(const XpTiffTagManager& tags);

// Appends the maker-note rows (white balance, sharpness, colour
// temperature, colour compensation, lens, stabilizer, noise reduction:
// "InformationPanel/47", "/34" to "/39"), with empty values when the file
// has no maker note.
void bfAppendMakerNoteRows(const XpTiffTagManager& tags, const BfStringTables& tables,
                           std::vector<BfInformationRow>& rows);
