#pragma once
// The shooting information of an image as labelled lines, as pellora's
// preview panes and information palette show them, and the holder the
// palette keeps them in.
//
// The lines are the converter's information lines ("InformationPanel/0" to
// "/48", labels from pellora's string lookup, framework/BfInformationRows.h)
// with pellora's own rules: the colour space is refined by the description
// of the image's embedded ICC profile, and the colour-mode and maker-note
// lines appear only for an image whose tags could be read.
//
// The builders keep no state and may run on any thread that may read the
// file (or the document) and the string tables. Missing tags, IFDs or
// profiles give empty values, never a failure.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfInformationRows.h"

class BfDocument;

namespace pellora {

using PlInformationLine = BfInformationRow;
using PlInformationLines = std::vector<PlInformationLine>;

// The lines of an opened development document: the converter's, with
// pellora's colour-space and colour-mode rules. None for a document that is
// not loaded.
PlInformationLines buildDocumentInformation(const XpSharedPtr<BfDocument>& document);

// pellora's rules on the converter's lines, each found by its key wherever
// it stands: the colour-space line ("InformationPanel/25") shows the text
// given; without tags the colour-mode line ("InformationPanel/48") goes.
void applyDocumentColourRules(PlInformationLines& lines, const XpString& colorSpace, bool withTags);

// The lines of a file on disk, read from its own tags. A file without tags
// (or a missing one) still gives its name and type lines.
PlInformationLines buildFileInformation(const XpString& path);

// Fills the lines' empty values from another list of (label, value) lines
// of the same picture (an opened document's): a line with the same label
// takes the other's value, and a line the list lacks is added at its end.
// Empty values of the other list change nothing.
void plFillInformationGaps(PlInformationLines& lines, const std::vector<std::pair<XpString, XpString>>& other);

// The code of the colour space an embedded ICC profile describes, by the
// colours it gives and never by its description: "1" sRGB, "65535" Adobe
// RGB, "65533" the wide-gamut space, "Other" another RGB space; empty for
// no profile or bytes that are no usable one.
XpString colorSpaceCodeOfProfile(const std::vector<uint8_t>& profile);

// The holder of the information palette: one list of lines, replaced and
// read under its lock from any thread. Each change calls the update
// callback (outside the lock), through which the palette redraws.
class PlInformationList {
public:
    using UpdateCallback = std::function<void()>;

    PlInformationList() = default;
    PlInformationList(const PlInformationList&) = delete;
    PlInformationList& operator=(const PlInformationList&) = delete;

    // Set before the list is shared with other threads.
    void setUpdateCallback(UpdateCallback callback) { m_update = std::move(callback); }

    void setLines(PlInformationLines lines);
    void clear();
    // A copy of the lines.
    PlInformationLines lines() const;

private:
    void changed();

    mutable std::mutex m_lock;
    PlInformationLines m_lines;
    UpdateCallback m_update;
};

} // namespace pellora
