// Writes the seed corpus of plist_fuzz into the folder given as the argument:
// documents written by the dictionary itself (every kind of value, nested
// containers) and hand-made ones with the leniencies the reader accepts.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "base/XpIniElement.h"

namespace {

// The text passes through an XpString and leaves as UTF-8, because seeds are byte files and
// plist_fuzz takes its input as UTF-8 first.
std::string written(const XpIniDict& dict)
{
    XpString text;
    dict.SaveText(text);
    return text.ToUtf8();
}

// Entries are added by slash-separated path, so a container has to be added before anything inside
// it.
std::string everyKind()
{
    XpIniDict root;
    root.Add(u"bool", XP_INI_BOOL, 1);
    // Needs more than 32 bits, so the seed holds an integer of 64-bit size.
    root.Add(u"int", XP_INI_INT, -1234567890123LL);
    root.Add(u"real", XP_INI_REAL);
    root.Find(u"real")->SetReal(0.1);
    root.Add(u"tiny", XP_INI_REAL);
    // Far below the range of a float but a normal double.
    root.Find(u"tiny")->SetReal(1e-300);
    // The & and < have to be escaped in XML; U+1F600 takes two UTF-16 units and four UTF-8 bytes.
    root.Add(u"text", XP_INI_STRING, u"a & b < c \u00FC \U0001F600");
    root.Add(u"data", XP_INI_DATA);
    const uint8_t bytes[] = {0, 1, 0x7F, 0x80, 0xFF};
    // The cast is unchecked and relies on the entry having been added as XP_INI_DATA.
    static_cast<XpIniMemChunk*>(root.Find(u"data"))->SetBytes(bytes);
    root.Add(u"date", XP_INI_DATE);
    static_cast<XpIniDate*>(root.Find(u"date"))->SetDate(XpDateTime(2006, 5, 1, 10, 20, 30));
    root.Add(u"list", XP_INI_ARRAY);
    // Index -1 appends: the new dictionary becomes element 0 of the list, which the next path
    // addresses as list/0.
    root.Add(u"list/-1", XP_INI_DICT);
    root.Add(u"list/0/inner", XP_INI_ARRAY);
    root.Add(u"list/0/inner/-1", XP_INI_STRING, u"deep");
    root.Add(u"empty", XP_INI_DICT);
    return written(root);
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        // Leaves the plist element open, so each text built on it closes it itself.
        const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\">";
        // Among the odd values are five hex digits, which leave half a byte over, a repeated key,
        // and keys such as a/b and l/-1 that look like paths.
        const std::vector<std::string> texts = {
            everyKind(),
            written(XpIniDict()),
            head + "<dict><key>a</key><integer>12abc</integer><key>b</key><integer></integer>"
                   "<key>c</key><real>1e3</real><key>d</key><real>1,5</real></dict></plist>",
            head + "<dict><key>h</key><data>0G</data><key>i</key><data>0aFf1</data><key>j</key><data>a</data>"
                   "<key>k</key><date>2006-05-01T10:20:30Z</date><key>l</key><date>99</date></dict></plist>",
            head + "<!-- c --><array/><dict><!-- c --><key>a</key><!-- c --><true/>\n  <key>a</key><false/>"
                   "<key></key><true/><key>z</key><true/></dict></plist>",
            head + "<dict><key>a</key><dict/><key>a/b</key><string>x</string><key>l</key><array/>"
                   "<key>l/-1</key><real>2</real><key>l/</key><dict/></dict></plist>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" "
            "\"x.dtd\">\n<plist version=\"1.0\"><dict><key>s</key><string><![CDATA[x]]></string></dict></plist>",
            "<plist><dict><key>a</key><array><key>k</key>text<unknown/><integer>1</integer></array></dict></plist>",
        };
        // The number is the position in the list: everyKind() becomes seed-0.xml, and inserting a
        // text renumbers those after it.
        for (size_t i = 0; i < texts.size(); ++i)
            seeds.WriteText("seed-" + std::to_string(i) + ".xml", texts[i]);
    });
}
