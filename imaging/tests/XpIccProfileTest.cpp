/*
 * Checks the ICC profile reader from whole files down to single elements, and the value types it
 * is made of. Profiles come from IccBuilder, which can also write tag counts, offsets and sizes
 * that do not match the data. Reading a profile takes the 128-byte header, then the tag table, and
 * keeps only "desc" tags; an error ends the read but leaves the tags kept so far. The other
 * element types are therefore tested by calling their read methods directly, with a size of the
 * test's choosing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/XpMemoryFile.h"
#include "fixtures/IccBuilder.h"
#include "imaging/XpIccProfile.h"

namespace xp_icc_profile_test {

using xpfixtures::IccBuilder;

namespace {

XpResult readProfile(std::vector<uint8_t>& bytes, icc_profile& profile)
{
    XpMemoryFile file(bytes.data(), bytes.size(), false);
    return profile.read(file);
}

// Reads one element standing at the start of the bytes.
template <class Element>
XpResult readElement(std::vector<uint8_t> bytes, Element& element, int64_t size = -1)
{
    XpMemoryFile file(bytes.data(), bytes.size(), false);
    // The size stands for what a tag table would claim and may differ from the real number of
    // bytes. It is an int64_t so that -1 can mean "all the bytes" while 0xFFFFFFFF remains usable
    // as a claim.
    return element.read(file, size < 0 ? uint32_t(bytes.size()) : uint32_t(size));
}

XpStringA descText(const icc_profile& profile, const char* signature = "desc")
{
    // This never fails for a missing tag: getTag then answers an empty tag, whose description has
    // an empty text.
    return profile.getTag(signature).getTextDescription().getText();
}

}  // namespace

TEST(XpIccProfile, ReadsTheHeader)
{
    IccBuilder b;
    // Sixteen different values show a shifted or reordered ID, which equal bytes would hide.
    for (uint8_t i = 0; i < 16; ++i)
        b.profileId[i] = uint8_t(i + 1);
    std::vector<uint8_t> bytes = b.Build();
    icc_profile profile;
    ASSERT_EQ(readProfile(bytes, profile), XP_OK);

    const icc_profile_header h = profile.getHeader();
    EXPECT_EQ(h.getProfileSize(), bytes.size());
    EXPECT_EQ(iccSignatureToText(h.getCmmType()), "lcms");
    // ICC keeps the major version in the top byte and the minor one in the next half byte, so this
    // is version 2.1.
    EXPECT_EQ(h.getVersion(), 0x02100000u);
    EXPECT_EQ(iccSignatureToText(h.getDeviceClass()), "mntr");
    EXPECT_EQ(iccSignatureToText(h.getColorSpace()), "RGB ");
    EXPECT_EQ(iccSignatureToText(h.getConnectionSpace()), "XYZ ");
    EXPECT_EQ(h.getDate().getYear(), 2024);
    EXPECT_EQ(h.getDate().getSeconds(), 56);
    EXPECT_EQ(iccSignatureToText(h.getMagic()), "acsp");
    EXPECT_EQ(iccSignatureToText(h.getPlatform()), "APPL");
    EXPECT_EQ(iccSignatureToText(h.getManufacturer()), "VIZE");
    EXPECT_EQ(h.getModel(), 0x1234u);
    EXPECT_EQ(h.getRenderingIntent(), 1u);
    // Raw values are in units of 1/65536: 0xF6D6 is 63190 / 65536 = 0.9642, and 0xD32D below is
    // 0.8249, the X and Z of the D50 white point.
    EXPECT_EQ(h.getIlluminant().getX().getRaw(), 0xF6D6);
    EXPECT_EQ(h.getIlluminant().getZ().getRaw(), 0xD32D);
    EXPECT_EQ(iccSignatureToText(h.getCreator()), "vize");
    EXPECT_EQ(h.getProfileId(), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(profile.getTagCount(), 0u);

    // A stream shorter than the header.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 100);
    // 100 bytes end inside the 128-byte header.
    icc_profile shortProfile;
    EXPECT_EQ(readProfile(cut, shortProfile), XP_E_FILE_EOF);
}

TEST(XpIccProfile, KeepsOnlyDescriptionTags)
{
    IccBuilder b;
    // The description stands between two other tags, so the reader has to step over an unwanted
    // entry to reach it and go on past another one.
    b.Tag("wtpt", IccBuilder::Xyz({{1, 2, 3}}));
    b.Tag("desc", IccBuilder::Desc("Monitor profile"));
    b.Tag("cprt", IccBuilder::Text("no copyright"));
    std::vector<uint8_t> bytes = b.Build();
    icc_profile profile;
    ASSERT_EQ(readProfile(bytes, profile), XP_OK);
    ASSERT_EQ(profile.getTagCount(), 1u);
    EXPECT_EQ(profile.getTagSignatures(), std::vector<uint32_t>{IccBuilder::Sig("desc")});
    const icc_tag tag = profile.getTag("desc");
    EXPECT_EQ(tag.getSignature(), "desc");
    EXPECT_EQ(tag.getTypeSignature(), "desc");
    EXPECT_EQ(descText(profile), "Monitor profile");
    EXPECT_TRUE(profile.hasTag("desc"));

    // The skipped signatures answer an empty tag.
    EXPECT_FALSE(profile.hasTag("cprt"));
    const icc_tag empty = profile.getTag("cprt");
    EXPECT_EQ(empty.getSignatureValue(), 0u);
    EXPECT_EQ(empty.getTypeSignatureValue(), 0u);
    EXPECT_TRUE(empty.getTextDescription().getText().IsEmpty());
    // Asking for a type that the tag does not hold gives an empty element of that type, so callers
    // can chain these calls without checking hasTag first.
    EXPECT_TRUE(profile.getTag("wtpt").getXYZ().getCount() == 0);
}

TEST(XpIccProfile, TagTableCases)
{
    {
        // A tag count of 0 ends the read at once, whatever follows.
        IccBuilder b;
        b.Tag("desc", IccBuilder::Desc("never read"));
        // The argument replaces the tag count in the file; the entry and its element are still
        // written.
        std::vector<uint8_t> bytes = b.Build(0);
        icc_profile profile;
        EXPECT_EQ(readProfile(bytes, profile), XP_OK);
        EXPECT_EQ(profile.getTagCount(), 0u);
    }
    {
        // Two descriptions: both kept, the first one found.
        IccBuilder b;
        b.Tag("desc", IccBuilder::Desc("first"));
        b.Tag("desc", IccBuilder::Desc("second"));
        std::vector<uint8_t> bytes = b.Build();
        icc_profile profile;
        EXPECT_EQ(readProfile(bytes, profile), XP_OK);
        EXPECT_EQ(profile.getTagCount(), 2u);
        EXPECT_EQ(descText(profile), "first");
    }
    {
        // A "desc" entry whose element is of another type ends the read;
        // the tag read before stays.
        IccBuilder b;
        b.Tag("desc", IccBuilder::Desc("kept"));
        b.Tag("desc", IccBuilder::Text("a text element"));
        b.Tag("desc", IccBuilder::Desc("never reached"));
        std::vector<uint8_t> bytes = b.Build();
        icc_profile profile;
        // An error does not mean an empty profile: the caller gets the code and also the tags read
        // before it.
        EXPECT_EQ(readProfile(bytes, profile), XP_E_ICC_ELEMENT_TYPE);
        EXPECT_EQ(profile.getTagCount(), 1u);
        EXPECT_EQ(descText(profile), "kept");
    }
    {
        // More entries than the stream holds: the table runs into its end.
        IccBuilder b;
        b.Tag("cprt", IccBuilder::Bytes(16, 0));  // read as entries: skipped
        b.Tag("desc", IccBuilder::Desc("only one"));
        std::vector<uint8_t> bytes = b.Build(0xFFFFFFFF);
        icc_profile profile;
        EXPECT_EQ(readProfile(bytes, profile), XP_E_FILE_EOF);
        // The real description is kept, although the claimed count drives the read into the end of
        // the stream.
        EXPECT_EQ(profile.getTagCount(), 1u);
    }
}

// Sizes and counts in a profile are never trusted: each must fit its element
// and the stream before anything is allocated or read for it.
TEST(XpIccProfile, HostileSizesAreRefused)
{
    struct Case {
        const char* what;
        uint32_t offset;  // 0: behind the table
        uint32_t size;    // 0: the element's own size
        IccBuilder::Bytes element;
        XpResult expected;
    };
    // The expected code tells which limit was broken. A count or size that contradicts the element
    // itself gives XP_E_ICC_ELEMENT_TYPE; one that fits the claimed size but not the stream gives
    // XP_E_FILE_EOF. With size 20, for example, 8 bytes of head and 4 of count leave 8, too few
    // for "some text". With size 0xFFFFFFF0 the count 0x7FFFFFFF does fit, and only the stream
    // stops it.
    const std::vector<Case> cases = {
        {"ASCII count 0xFFFFFFFF (count + 1 would wrap)", 0, 0, IccBuilder::Desc("x", 0xFFFFFFFF),
         XP_E_ICC_ELEMENT_TYPE},
        {"ASCII count past the element", 0, 20, IccBuilder::Desc("some text"), XP_E_ICC_ELEMENT_TYPE},
        {"element size below its head", 0, 4, IccBuilder::Desc("x"), XP_E_ICC_ELEMENT_TYPE},
        {"element size without a count", 0, 8, IccBuilder::Desc("x"), XP_E_ICC_ELEMENT_TYPE},
        {"ASCII count inside a huge element but past the stream", 0, 0xFFFFFFF0,
         IccBuilder::Desc("abc", 0x7FFFFFFF), XP_E_FILE_EOF},
        {"offset past the stream", 0xFFFFFF00, 200, {}, XP_E_FILE_EOF},
    };
    // Where the second element lies: behind the table and the first one.
    const uint32_t behindFirst = 128 + 4 + 24 + uint32_t((IccBuilder::Desc("good").size() + 3) / 4 * 4);
    // The offset above adds up 128 bytes of header, 4 of tag count, two table entries of 12 bytes
    // each, and the first element rounded up to a multiple of 4, so that 13 bytes would take (13 +
    // 3) / 4 * 4 = 16. It must change with the number of tags in this loop.
    for (const Case& c : cases) {
        IccBuilder b;
        b.Tag("desc", IccBuilder::Desc("good"));
        if (c.offset)
            b.TagAt("desc", c.offset, c.size, c.element);
        else if (c.size)
            b.TagAt("desc", behindFirst, c.size, c.element);
        else
            b.Tag("desc", c.element);
        std::vector<uint8_t> bytes = b.Build();
        icc_profile profile;
        // The bad entry is always the second one, so the good description before it must survive
        // with its text intact.
        EXPECT_EQ(readProfile(bytes, profile), c.expected) << c.what;
        EXPECT_EQ(profile.getTagCount(), 1u) << c.what;
        EXPECT_EQ(descText(profile), "good") << c.what;
    }

    // The same element listed many times is read once; a table that asks
    // for more descriptions than any profile has ends the read.
    IccBuilder b;
    // With 100 entries the first element begins at 128 + 4 + 1200 = 1332, and the 99 entries added
    // by hand all point there.
    const uint32_t offset = 128 + 4 + 12 * 100;
    b.Tag("desc", IccBuilder::Desc("shared"));
    for (int i = 1; i < 100; ++i)
        b.TagAt("desc", offset, uint32_t(IccBuilder::Desc("shared").size()));
    std::vector<uint8_t> bytes = b.Build();
    icc_profile profile;
    EXPECT_EQ(readProfile(bytes, profile), XP_E_ICC_ELEMENT_TYPE);
    // The limit is 64 descriptions: the 65th entry ends the read with the error, and those before
    // it stay.
    EXPECT_EQ(profile.getTagCount(), 64u);
    EXPECT_EQ(profile.getTagSignatures().back(), IccBuilder::Sig("desc"));
}

TEST(XpIccProfile, ElementReaders)
{
    // text: everything up to the first zero byte, also without one.
    textType text;
    EXPECT_EQ(readElement(IccBuilder::Text("Copyright"), text), XP_OK);
    EXPECT_EQ(text.getText(), "Copyright");
    IccBuilder::Bytes unterminated = IccBuilder::Head("text");
    unterminated.insert(unterminated.end(), {'a', 'b', 'c'});
    EXPECT_EQ(readElement(unterminated, text), XP_OK);
    EXPECT_EQ(text.getText(), "abc");
    // The head alone, type signature and reserved bytes, takes 8 bytes, so a size of 7 cannot hold
    // an element.
    EXPECT_EQ(readElement(IccBuilder::Text("x"), text, 7), XP_E_ICC_ELEMENT_TYPE);
    EXPECT_EQ(readElement(IccBuilder::Text("x"), text, 0xFFFFFFFF), XP_E_FILE_EOF);
    EXPECT_EQ(readElement(IccBuilder::Desc("x"), text), XP_E_ICC_ELEMENT_TYPE);
    EXPECT_EQ(text.getText(), "abc");  // unchanged by the failures

    // curv: the entries; a count past the element or the stream is refused
    // before anything is allocated.
    curveType curve;
    EXPECT_EQ(readElement(IccBuilder::Curv({0, 0x8000, 0xFFFF}), curve), XP_OK);
    EXPECT_EQ(curve.getEntries(), std::vector<uint16_t>({0, 0x8000, 0xFFFF}));
    EXPECT_EQ(readElement(IccBuilder::Curv({1, 2}, 0xFFFFFFFF), curve), XP_E_ICC_ELEMENT_TYPE);
    // 0x7FFFFFF0 entries of 2 bytes are 0xFFFFFFE0 bytes, which fit into the claimed size after
    // the 12 bytes of head and count. Only the check against the stream can refuse this one.
    EXPECT_EQ(readElement(IccBuilder::Curv({1, 2}, 0x7FFFFFF0), curve, 0xFFFFFFFF), XP_E_FILE_EOF);
    // Both refused reads leave the three entries of the first read in place.
    EXPECT_EQ(curve.getCount(), 3u);

    // sf32: (size - 8) / 4 numbers.
    s15Fixed16ArrayType array;
    // The number put in beforehand shows that a successful read replaces the contents even when it
    // finds no numbers; without it, a count of 0 would prove nothing.
    array.append(s15Fixed16Number(int32_t(7)));
    EXPECT_EQ(readElement(IccBuilder::Sf32({}), array, 8), XP_OK);
    EXPECT_EQ(array.getCount(), 0u);
    array.append(s15Fixed16Number(int32_t(7)));
    // (10 - 8) / 4 = 0: the two bytes left over are ignored and are not an error.
    EXPECT_EQ(readElement(IccBuilder::Sf32({5, 6}), array, 10), XP_OK);
    EXPECT_EQ(array.getCount(), 0u);
    EXPECT_EQ(readElement(IccBuilder::Sf32({0x10000, -0x8000}), array), XP_OK);
    ASSERT_EQ(array.getCount(), 2u);
    // -0x8000 / 65536 = -0.5, so the raw value is read with its sign.
    EXPECT_EQ(array.getAt(1).toDouble(), -0.5);
    EXPECT_EQ(readElement(IccBuilder::Sf32({1}), array, 0xFFFFFFFF), XP_E_FILE_EOF);
    EXPECT_EQ(array.getCount(), 2u);

    // XYZ: (size - 8) / 12 numbers.
    XYZType xyz;
    // (43 - 8) / 12 = 2, and the remaining 11 bytes are one short of a third number.
    EXPECT_EQ(readElement(IccBuilder::Xyz({{1, 2, 3}, {4, 5, 6}}), xyz, 8 + 24 + 11), XP_OK);
    ASSERT_EQ(xyz.getCount(), 2u);
    EXPECT_EQ(xyz.getAt(1).getZ().getRaw(), 6);

    // para: the parameters its function type carries.
    struct ParaCase {
        uint16_t functionType;
        size_t parameters;
        uint16_t reported;
    };
    // Types 0 to 4 carry 1, 3, 4, 5 and 7 parameters. The last case has the undefined type 7: it
    // is read with seven parameters and then reported as 4, the type with that many.
    for (const ParaCase& c : std::vector<ParaCase>{{0, 1, 0}, {1, 3, 1}, {2, 4, 2}, {3, 5, 3}, {4, 7, 4}, {7, 7, 4}}) {
        parametricCurveType para;
        std::vector<int32_t> values = {0x26666, 1, 2, 3, 4, 5, 6};
        values.resize(c.parameters);
        EXPECT_EQ(readElement(IccBuilder::Para(c.functionType, values), para), XP_OK) << c.functionType;
        EXPECT_EQ(para.getParameters().size(), c.parameters) << c.functionType;
        EXPECT_EQ(para.getFunctionType(), c.reported) << c.functionType;
        // 0x26666 / 65536 is about 2.4. The first parameter is the one that all function types
        // share.
        EXPECT_EQ(para.getParameters()[0].getRaw(), 0x26666);
    }
    parametricCurveType para;
    EXPECT_EQ(readElement(IccBuilder::Para(3, {1, 2, 3}), para), XP_E_ICC_ELEMENT_TYPE);  // 5 do not fit
    // After the failed read the object still reports type 0, the type a new one starts with.
    EXPECT_EQ(para.getFunctionType(), 0);

    // mluc: only the record count and size are read.
    multiLocalizedUnicodeType mluc;
    // Even the largest count and record size are accepted here, since the records they describe
    // are not followed.
    EXPECT_EQ(readElement(IccBuilder::Mluc(0xFFFFFFFF, 0xFFFFFFFF), mluc), XP_OK);
    EXPECT_EQ(mluc.getLanguage(), 0x656E);
    EXPECT_EQ(mluc.getCountry(), 0x7573);
    // 8 bytes of head and 4 of count use up the 12, leaving no room for the record size; 16 is the
    // least that works.
    EXPECT_EQ(readElement(IccBuilder::Mluc(1, 12), mluc, 12), XP_E_ICC_ELEMENT_TYPE);
}

TEST(XpIccProfile, FixedPointNumbers)
{
    // The raw value is x times 65536 without its fraction: 2.2 gives 144179.2, stored as 144179 =
    // 0x23333, and -1 / 131072 gives -0.5, stored as 0. The range runs from -32768 to 32768 - 1 /
    // 65536.
    struct Case {
        double x;
        int32_t raw;
    };
    const std::vector<Case> cases = {
        {-1.0, -65536},      {0.5, 32768},          {1.0 / 65536, 1},   {-1.0 / 131072, 0},
        {2.2, 0x23333},      {-2.2, -0x23333},      {-32768.0, INT32_MIN}, {32767.99998474121, INT32_MAX},
    };
    for (const Case& c : cases) {
        // Starting from 12345 shows that setDouble really wrote the value, also where 0 is
        // expected.
        s15Fixed16Number n(int32_t(12345));
        n.setDouble(c.x);
        EXPECT_EQ(n.getRaw(), c.raw) << c.x;
    }
    // Values that do not fit are ignored, not clamped: 32768.0 would need 2^31, one more than
    // INT32_MAX. NaN compares false with everything, so a range check has to be written in a way
    // that rejects it.
    for (double outside : {32768.0, -32768.5, 1e300, std::nan("")}) {
        s15Fixed16Number n(int32_t(12345));
        n.setDouble(outside);
        EXPECT_EQ(n.getRaw(), 12345) << outside;
    }
    // The constructor's argument type decides its meaning: an int32_t is the raw number, so -65536
    // is -1.0, while a double is the value itself. An integer meant as a value needs to be passed
    // as a double.
    EXPECT_EQ(s15Fixed16Number(int32_t(-65536)).toDouble(), -1.0);

    parametricCurveType gamma;
    EXPECT_EQ(gamma.getFunctionType(), 0);
    // A new curve is a plain gamma of 2.2, raw 0x23333.
    EXPECT_EQ(gamma.getParameters()[0].getRaw(), 0x23333);
    gamma.setParameters(s15Fixed16Number(1.0), s15Fixed16Number(2.0), s15Fixed16Number(3.0),
                        s15Fixed16Number(4.0), s15Fixed16Number(5.0));
    // Five parameters select type 3, in line with the table of the element test.
    EXPECT_EQ(gamma.getFunctionType(), 3);
}

TEST(XpIccProfile, ValuesAndTags)
{
    icc_profile_header header;
    EXPECT_EQ(iccSignatureToText(header.getMagic()), "acsp");
    EXPECT_EQ(header.getProfileId(), std::vector<uint8_t>(16, 0));
    // An ID must have exactly 16 bytes; 15 are ignored and the old ID stays.
    header.setProfileId(std::vector<uint8_t>(15, 9));
    EXPECT_EQ(header.getProfileId(), std::vector<uint8_t>(16, 0));
    header.setProfileId(std::vector<uint8_t>(16, 9));
    EXPECT_EQ(header.getProfileId(), std::vector<uint8_t>(16, 9));

    // The first character goes into the top byte: 'd', 'e', 's', 'c' are 0x64, 0x65, 0x73, 0x63.
    EXPECT_EQ(iccSignatureFromText("desc"), 0x64657363u);
    // A signature needs exactly four characters; a shorter or longer text is not padded or cut but
    // gives ICC_NO_SIGNATURE.
    EXPECT_EQ(iccSignatureFromText("de"), ICC_NO_SIGNATURE);
    EXPECT_EQ(iccSignatureFromText("descr"), ICC_NO_SIGNATURE);
    // The trailing space, 0x20, is part of the signature and must not be trimmed.
    EXPECT_EQ(iccSignatureToText(0x58595A20), "XYZ ");

    textDescriptionType description;
    description.setText("Display");
    // With an unusable signature the tag does not take the element either: type and text are as
    // empty as in a tag that was not found.
    const icc_tag bad("de", description);
    EXPECT_EQ(bad.getSignatureValue(), 0u);
    EXPECT_EQ(bad.getTypeSignatureValue(), 0u);
    EXPECT_TRUE(bad.getTextDescription().getText().IsEmpty());

    XYZType xyz;
    xyz.append(XYZNumber(s15Fixed16Number(1.0), s15Fixed16Number(2.0), s15Fixed16Number(3.0)));
    const icc_tag white("wtpt", xyz);
    EXPECT_EQ(white.getSignature(), "wtpt");
    EXPECT_EQ(white.getTypeSignature(), "XYZ ");
    EXPECT_EQ(white.getXYZ().getAt(0).getY().toDouble(), 2.0);
    // Out-of-range indices answer a zero number and change nothing.
    EXPECT_EQ(white.getXYZ().getAt(1).getX().getRaw(), 0);
    xyz.setAt(5, XYZNumber());
    EXPECT_EQ(xyz.getCount(), 1u);

    icc_profile profile;
    profile.addTag(icc_tag("desc", description));
    // Unlike reading, addTag does not filter by signature, so "wtpt" is kept here.
    profile.addTag(white);
    icc_profile copy = profile;
    // The copy lists its tags in the order in which they were added; 0x77747074 is "wtpt".
    EXPECT_EQ(copy.getTagSignatures(), std::vector<uint32_t>({0x64657363u, 0x77747074u}));
    EXPECT_EQ(descText(copy), "Display");
}

} // namespace xp_icc_profile_test
