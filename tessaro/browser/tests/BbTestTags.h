#pragma once
// Tag structures of generated files for the browser's tests: a TIFF
// structure written byte by byte and loaded the way the readers load a
// file's tags, and a small string table for the tag texts.

#include <string>
#include <vector>

#include "base/XpMemoryFile.h"
#include "base/XpSharedPtr.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfStringsManager.h"
#include "imaging/XpTiffTagManager.h"

namespace bbtest {

// A file whose IFD 0 holds `ifd0` and points to an EXIF IFD holding `exif`.
inline XpSharedPtr<XpTiffTagManager> loadTags(const std::vector<xpfixtures::TiffEntry>& ifd0,
                                              const std::vector<xpfixtures::TiffEntry>& exif)
{
    xpfixtures::TiffBuilder b;
    b.Header();
    std::vector<xpfixtures::TiffEntry> first = ifd0;
    if (!exif.empty())
        first.push_back(b.Long(34665, {b.Ifd(exif)}));
    b.SetIfd0(b.Ifd(first));
    XpMemoryFile file(b.Bytes().data(), b.Bytes().size(), false);
    XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager());
    if (!tags->Load(file, 0))
        return XpSharedPtr<XpTiffTagManager>();
    return tags;
}

// A string table with the texts the tag formatter needs for exposure and
// flash.
class BbTestStrings {
public:
    BbTestStrings()
    {
        m_folder.Write("Strings.xml",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>InformationPanel</key><dict><key>Second</key><string>sec</string>"
                       "<key>Flash</key><dict><key>Used</key><string>Fired</string>"
                       "<key>NotUsed</key><string>Not fired</string><key>On</key><string>Red-eye on</string>"
                       "<key>Off</key><string>Red-eye off</string><key>0</key><string>Mode 0</string>"
                       "<key>3</key><string>Auto</string><key>Other</key><string>Unknown mode</string>"
                       "</dict></dict></dict></plist>\n");
        m_strings.load(m_folder.Path("Strings.xml"));
    }
    const BfStringsManager* get() const { return &m_strings; }

private:
    xpfixtures::XpTempDir m_folder{"BbTestStrings"};
    BfStringsManager m_strings;
};

// The details columns a fresh browser shows.
inline std::vector<int32_t> defaultColumns()
{
    return {0, 3, 2, 36867, 7, 33437, 37377, 34855, 37384, 37380, 37385, 40961, 271, 272};
}

} // namespace bbtest
