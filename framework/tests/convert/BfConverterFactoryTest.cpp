// The converter factory and the selected-area histogram converters.

#include <gtest/gtest.h>

#include "BfConvertFixture.h"

#include <set>
#include <typeindex>
#include <typeinfo>
#include <vector>
#include "framework/BfPixmapQMT.h"
#include "framework/BfTransaction.h"
#include "framework/convert/BfConverterFactory.h"
#include "framework/convert/BfConverter_RawQmt_To_Moriva.h"
#include "framework/convert/BfOutputSpaces.h"

namespace bf_converter_factory_test {

using namespace bf_convert_test;

namespace {

// A source of type 5 with varied samples; the small default is enough where only the choice of
// converter matters.
XpSharedPtr<BfPixmap> engine(int32_t width = 4, int32_t height = 3)
{
    return engineImage(width, height, scrambled);
}

// Gives null unless the converter is of that class or derives from it. Every set of policies makes
// a class of its own, so a match confirms all of them together. The pointer is good only as long
// as the converter lives.
template <class Instance>
const Instance* as(const XpSharedPtr<BfConverter>& converter)
{
    return dynamic_cast<const Instance*>(converter.get());
}

// The fields of a family member; -100 for anything else.
struct Fields {
    int32_t imageIndex = -100, orientation = -100, optionFlags = -100;
};

Fields fieldsOf(const XpSharedPtr<BfConverter>& converter)
{
    // An empty converter or one outside the family falls back to -100, so a comparison with 0
    // fails instead of passing by accident.
    const auto* m = as<BfConverterPixmapBase>(converter);
    return m ? Fields{m->imageIndex(), m->orientation(), m->optionFlags()} : Fields{};
}

// Fills the caller's array and returns a reference to that same array. The flag picks between the
// counts of the selected area and those of the whole conversion, which the image keeps apart.
XpHistogram (&histogramsOf(const BfImage& image, bool selected, XpHistogram (&out)[4]))[4]
{
    if (selected)
        image.copySelectedHistograms(out);
    else
        image.copyHistograms(out);
    return out;
}

// Adds up the 256 bins, which gives the number of pixels counted.
uint32_t total(const XpHistogram& h)
{
    return h.Sum(0, 256);
}

// A transaction with one piece of work that has not finished.
XpSharedPtr<BfTransaction> runningTransaction(const XpSharedPtr<BfDocument>& document)
{
    XpSharedPtr<BfTransaction> transaction(new BfTransaction(nullptr, document, 7));
    // The object stays unfinished until a test calls finish on it, and the transaction with it.
    transaction->addObject(XpSharedPtr<BfTransactionObject>(new BfTransactionObject));
    return transaction;
}

// A pixmap of a type no conversion step writes.
class PixmapOfType3 : public BfPixmapRGB_8 {
public:
    // Everything but the type number is inherited from an RGB pixmap the factory does accept.
    int32_t type() const override { return 3; }
};

// Cache members for sRGB output; the working space, histogram, curve and checker policies stay
// open.
template <class Work, class Hist, class Tone, template <class> class Oob = BfPixelOobCheckerNoCheck>
using Cache = Member<Bgra, Work, BfsRGBtosRGB, BfWide65RGBtosRGB, Hist, Tone, Oob>;

} // namespace

TEST(BfConverterFactory, ChoosesTheMemberByTheFactsOfTheRequest)
{
    const XpSharedPtr<BfDocument> document = newDocument(1);
    const XpSharedPtr<BfPixmap> source = engine();
    const XpSharedPtr<BfPixmap> cache = destinationImage<BfPixmapCache>(4, 3, 1);

    // Straight curves, no histogram, no flags.
    XpSharedPtr<BfConverter> c = createConverter(document, 0, source, cache, false, 0, false);
    using S = BfPixelToneCurveIsStraight;
    using T = BfPixelToneCurve;
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelNoHistogram, S>>(c)));
    // Histogram and the document's display flags (2): the checker, made
    // with those flags.
    document->viewSettings().setDisplayFlags(2);
    c = createConverter(document, 0, source, cache, true, kBfDocumentDisplayFlags, false);
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelHistogram, S, BfPixelOobChecker>>(c)));
    // The request carried kBfDocumentDisplayFlags, so the 2 was read from the view settings when
    // the converter was made.
    EXPECT_EQ(fieldsOf(c).optionFlags, 2);
    // Explicit 0 never reads the display flags; -1 with display flags 0 is
    // no check.
    c = createConverter(document, 0, source, cache, false, 0, false);
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelNoHistogram, S>>(c)));
    document->viewSettings().setDisplayFlags(0);
    c = createConverter(document, 0, source, cache, false, kBfDocumentDisplayFlags, false);
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelNoHistogram, S>>(c)));
    // Bits the marks do not know still choose the checker.
    c = createConverter(document, 0, source, cache, false, 8, false);
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelNoHistogram, S, BfPixelOobChecker>>(c)));

    // A curve off the diagonal: the tone path; only curve 3 bent is enough.
    document->image(0).developmentParameters().GetToneCurve(3)->InsertControlPoint({0.5, 0.6});
    c = createConverter(document, 0, source, cache, true, 0, false);
    // Curve 3 now passes through (0.5, 0.6), off the diagonal, and that alone replaces S by T
    // although the other three are straight.
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelHistogram, T>>(c)));
    // Slot 1 keeps straight curves.
    c = createConverter(document, 1, source, cache, true, 0, false);
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelHistogram, S>>(c)));
    // The index given to the factory is kept in the converter and also decided whose curves were
    // looked at.
    EXPECT_EQ(fieldsOf(c).imageIndex, 1);
    // A third point on the diagonal changes nothing and keeps the direct
    // path.
    document->image(0).developmentParameters().GetToneCurve(3)->Reset();
    document->image(0).developmentParameters().GetToneCurve(1)->InsertControlPoint({0.25, 0.25});
    c = createConverter(document, 0, source, cache, true, 0, false);
    EXPECT_TRUE((as<Cache<BfWide65RGBtosRGB_fixed, BfPixelHistogram, S>>(c)));

    // Working and output spaces pick Work, Out and Out2.
    document->imageInformation().setColorSpace(3);
    // The output space is read from the destination: 2 here gives the Adobe RGB policies, while
    // working space 3 picks the Wide50 step.
    const XpSharedPtr<BfPixmap> adobe = destinationImage<BfPixmapCache>(4, 3, 2);
    // Curve 3 was reset above, so a bend in another curve is needed to get the tone path again.
    document->image(0).developmentParameters().GetToneCurve(0)->InsertControlPoint({0.5, 0.4});
    c = createConverter(document, 0, source, adobe, false, 0, false);
    EXPECT_TRUE((as<Member<Bgra, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoAdobeRGB, BfWide65RGBtoAdobeRGB,
                           BfPixelNoHistogram, T>>(c)));

    // RGB pixmaps never count and never mark.
    const XpSharedPtr<BfPixmap> rgb8 = destinationImage<BfPixmapRGB_8>(4, 3, 1);
    const XpSharedPtr<BfPixmap> rgb16 = destinationImage<BfPixmapRGB_16>(4, 3, 3);
    c = createConverter(document, 0, source, rgb8, true, 7, false);
    EXPECT_TRUE((as<Member<Rgb8, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtosRGB, BfWide65RGBtosRGB,
                           BfPixelNoHistogram, T>>(c)));
    EXPECT_EQ(fieldsOf(c).optionFlags, 7); // made with the flags all the same
    c = createConverter(document, 0, source, rgb16, true, 7, false);
    // Output space 3 on a 16-bit destination; the histogram and flags asked for leave no trace in
    // the class.
    EXPECT_TRUE((as<Member<Rgb16, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoWide50RGB, BfWide65RGBtoWide50RGB,
                           BfPixelNoHistogram, T>>(c)));
}

TEST(BfConverterFactory, EveryRequestReachesAMemberOfItsOwn)
{
    // 72 cache members, 18 for 8-bit and 18 for 16-bit RGB: every
    // combination of the request's facts that matters gives its own class.
    const XpSharedPtr<BfPixmap> source = engine();
    // Collects the classes, not the objects, so requests that end in the same member count once.
    std::set<std::type_index> members;
    int32_t made = 0;
    // 1 and 2 are the RGB pixmaps; 6 to 9 are cache types, which share their members.
    for (int32_t type : {1, 2, 6, 7, 8, 9}) {
        for (int32_t working = 1; working <= 3; ++working) {
            for (int32_t output = 1; output <= 3; ++output) {
                for (bool straight : {true, false}) {
                    const XpSharedPtr<BfDocument> document = newDocument(working);
                    // A bend in any one curve will do; here it is curve 2.
                    if (!straight)
                        document->image(0).developmentParameters().GetToneCurve(2)->InsertControlPoint({0.5, 0.3});
                    XpSharedPtr<BfPixmap> out;
                    if (type == 1)
                        out = destinationImage<BfPixmapRGB_8>(4, 3, output);
                    else if (type == 2)
                        out = destinationImage<BfPixmapRGB_16>(4, 3, output);
                    else
                        out = XpSharedPtr<BfPixmap>(new BfPixmapCache(type));
                    // The cache pixmaps get their space here. They are never allocated: the choice
                    // needs the type and the space, not the pixels.
                    out->setColorSpace(output);
                    for (bool histogram : {false, true}) {
                        for (int32_t flags : {0, 5}) {
                            const XpSharedPtr<BfConverter> c =
                                createConverter(document, 0, source, out, histogram, flags, false);
                            ASSERT_TRUE(c) << type << " " << working << " " << output;
                            ++made;
                            // Through a reference to a polymorphic object typeid gives the class
                            // of the object itself, not BfConverter.
                            const BfConverter& converter = *c;
                            members.insert(std::type_index(typeid(converter)));
                        }
                    }
                }
            }
        }
    }
    // 6 types, 9 pairs of working and output space, straight or bent curves, and 4 pairs of
    // histogram and flags: 432 requests.
    EXPECT_EQ(made, 6 * 9 * 2 * 4);
    // The cache has 9 x 2 x 2 x 2 = 72 members, and all four cache types reach the same ones. The
    // RGB pixmaps ignore histogram and flags, which leaves 9 x 2 = 18 for either. 72 + 18 + 18 =
    // 108.
    EXPECT_EQ(members.size(), 108u);
}

TEST(BfConverterFactory, TurnsByTheDestinationUnlessAskedNotTo)
{
    const XpSharedPtr<BfDocument> document = newDocument(2);
    const XpSharedPtr<BfPixmap> source = engine();
    // 3 x 4 for a source of 4 x 3, because orientation 3 swaps the sides.
    const XpSharedPtr<BfPixmap> turned = destinationImage<BfPixmapCache>(3, 4, 2);
    turned->setOrientation(3);
    EXPECT_EQ(fieldsOf(createConverter(document, 0, source, turned, false, 0, false)).orientation, 3);
    // The last argument overrides the destination's orientation with 0.
    EXPECT_EQ(fieldsOf(createConverter(document, 0, source, turned, false, 0, true)).orientation, 0);

    // The converter made is ready: it converts a turned tile at once.
    const XpSharedPtr<BfConverter> c = createConverter(document, 0, source, turned, false, 0, false);
    // No call to prepare comes first; the factory has already done what convert needs.
    EXPECT_EQ(c->convert(document, wholeTile(source), wholeTile(turned)), XP_OK);
    // The destination was filled with kPattern, so another value shows that the pixel was written.
    EXPECT_NE(pixelAt<Bgra>(turned, 0, 0).red, kPattern);
}

TEST(BfConverterFactory, UnsupportedStepsGiveNoConverter)
{
    const XpSharedPtr<BfDocument> document = newDocument(1);
    const XpSharedPtr<BfPixmap> source = engine();
    const XpSharedPtr<BfPixmap> raw(new BfPixmapQMT);
    ASSERT_EQ(raw->allocate(4, 3), XP_OK);
    const XpSharedPtr<BfPixmap> cache = destinationImage<BfPixmapCache>(4, 3);
    const XpSharedPtr<BfPixmap> engineTarget = engine();

    EXPECT_FALSE(createConverter(document, 0, source, engineTarget, false, 0, false)); // 5 -> 5
    EXPECT_FALSE(createConverter(document, 0, source, raw, false, 0, false));          // 5 -> 4
    // The class derives from the 8-bit RGB pixmap, so the refusal rests on the number type()
    // answers.
    EXPECT_FALSE(createConverter(document, 0, source, XpSharedPtr<BfPixmap>(new PixmapOfType3), false, 0, false));
    EXPECT_FALSE(createConverter(document, 0, raw, cache, false, 0, false));           // 4 -> 6
    EXPECT_FALSE(createConverter(document, 0, cache, cache, false, 0, false));         // 6 -> 6
    // An empty document or destination is answered with an empty converter, so callers have to
    // check the result.
    EXPECT_FALSE(createConverter(XpSharedPtr<BfDocument>(), 0, source, cache, false, 0, false));
    EXPECT_FALSE(createConverter(document, 0, source, XpSharedPtr<BfPixmap>(), false, 0, false));

    // An output or working space outside 1..3 has no member; the RAW step
    // does not care.
    const XpSharedPtr<BfPixmap> unknown = destinationImage<BfPixmapRGB_8>(4, 3, 4);
    EXPECT_FALSE(createConverter(document, 0, source, unknown, false, 0, false));
    // Changed only now, so that the refusals above cannot be due to the working space.
    document->imageInformation().setColorSpace(0);
    EXPECT_FALSE(createConverter(document, 0, source, cache, false, 0, false));
    // Same document, still with working space 0: the step from type 4 to 5 is chosen before the
    // spaces matter.
    EXPECT_TRUE(as<BfConverter_RawQmt_To_Moriva>(createConverter(document, 0, raw, engineTarget, false, 0, false)));
}

TEST(BfConverterFactory, RawStepOfTheCurrentImageFollowsTheComparisonConversion)
{
    const XpSharedPtr<BfDocument> document = newDocument(1);
    const XpSharedPtr<BfPixmap> raw(new BfPixmapQMT);
    ASSERT_EQ(raw->allocate(4, 3), XP_OK);
    const XpSharedPtr<BfPixmap> target = engine();
    const XpSharedPtr<BfTransaction> comparison = runningTransaction(document);
    // The comparison image is slot 1, and its running conversion is what the RAW step of slot 0
    // may have to wait for.
    document->image(1).setConversion(comparison);
    // Makes a new converter for every question, because the awaited transaction is settled when
    // the converter is made. The local pointer keeps it alive while it is read.
    auto awaited = [&](int32_t index) {
        const XpSharedPtr<BfConverter> made = createConverter(document, index, raw, target, true, 7, false);
        const auto* c = as<BfConverter_RawQmt_To_Moriva>(made);
        EXPECT_NE(c, nullptr);
        return c ? c->awaitedTransaction() : XpSharedPtr<BfTransaction>();
    };

    EXPECT_FALSE(awaited(0)); // not comparing
    document->viewSettings().setCompareMode(true);
    EXPECT_EQ(awaited(0), comparison);
    // Slot 1 does not wait for its own conversion.
    EXPECT_FALSE(awaited(1));
    document->image(0).copyToPartner(document->image(1));
    ASSERT_TRUE(document->image(0).hasPartner());
    // Once slot 0 has a partner it no longer waits, even in compare mode.
    EXPECT_FALSE(awaited(0));
    // Undoes the link so that the wait applies again below.
    document->image(0).unlinkPartner(true);

    // The wait is never made on a worker: while the comparison conversion
    // runs, convert answers at once that its wait ran out; once it has
    // finished, the step goes on to render.
    document->image(1).setConversion(comparison);
    const XpSharedPtr<BfConverter> c = createConverter(document, 0, raw, target, false, 0, false);
    // finish is called further down on this same thread, so a convert that really waited here
    // would not see the comparison end.
    EXPECT_EQ(c->convert(document, wholeTile(raw), wholeTile(target)), XP_E_TIMEOUT);
    // The transaction has this one object, so finishing it finishes the whole.
    comparison->objectAt(0)->finish(0);
    ASSERT_TRUE(comparison->isFinished());
    // The same converter is asked again and looks at the transaction afresh. No RAW file was set
    // on the document, so the test only rules out the timeout and leaves the actual result open.
    EXPECT_NE(c->convert(document, wholeTile(raw), wholeTile(target)), XP_E_TIMEOUT);
    // Empties both slots, so the document no longer holds a transaction that was itself made with
    // that document.
    document->image(0).setConversion(XpSharedPtr<BfTransaction>());
    document->image(1).setConversion(XpSharedPtr<BfTransaction>());
}

TEST(BfSelectedAreaHistogram, OnlyEngineSourcesInAKnownWorkingSpaceGetAConverter)
{
    const XpSharedPtr<BfDocument> document = newDocument(1);
    const XpSharedPtr<BfPixmap> source = engine();
    const XpSharedPtr<BfPixmap> display = destinationImage<BfPixmapCache>(4, 3);
    for (int32_t space = 1; space <= 3; ++space) {
        document->imageInformation().setColorSpace(space);
        // The destination is not looked at.
        const XpSharedPtr<BfConverter> c =
            createSelectedAreaHistogramConverter(document, source, XpSharedPtr<BfPixmap>());
        ASSERT_TRUE(c) << space;
        const Fields f = fieldsOf(c);
        // Counting needs neither a turn nor marks, so both fields are 0 whatever the document
        // says.
        EXPECT_EQ(f.orientation, 0);
        EXPECT_EQ(f.optionFlags, 0);
    }
    // The source is a cache pixmap here, not an engine one.
    EXPECT_FALSE(createSelectedAreaHistogramConverter(document, display, display));
    EXPECT_FALSE(createSelectedAreaHistogramConverter(XpSharedPtr<BfDocument>(), source, display));
    // 0 and 4 are the neighbours of the known range 1 to 3.
    document->imageInformation().setColorSpace(0);
    EXPECT_FALSE(createSelectedAreaHistogramConverter(document, source, display));
    document->imageInformation().setColorSpace(4);
    EXPECT_FALSE(createSelectedAreaHistogramConverter(document, source, display));
}

TEST(BfSelectedAreaHistogram, CountsTheSelectionThroughTheToneCurvesAndWritesNothing)
{
    const XpSharedPtr<BfDocument> document = newDocument(2);
    // The bend is in slot 1 alone, so the counts come out right only if that slot's curves are
    // used.
    document->image(1).developmentParameters().GetToneCurve(3)->InsertControlPoint({0.3, 0.45});
    const XpSharedPtr<BfPixmap> source = engine(20, 12);
    XpSharedPtr<BfPixmap> display = destinationImage<BfPixmapCache>(20, 12, 1);
    // A copy of all bytes, to show later that counting left the destination alone.
    const std::vector<uint8_t> pixels = bytesOf(display);
    const XpRect selection(3, 2, 17, 9);

    const XpSharedPtr<BfConverter> selected = createSelectedAreaHistogramConverter(document, source, display);
    ASSERT_TRUE(selected);
    // The function that made the converter takes no image index; prepare is what points it at slot
    // 1.
    ASSERT_EQ(selected->prepare(document, 1, nullptr), XP_OK);
    // The area counted is the source tile. The destination tile has another size, which does not
    // matter because nothing is written.
    ASSERT_EQ(selected->convert(document, tileOf(source, selection), wholeTile(display)), XP_OK);
    XpHistogram counts[4], whole[4];
    histogramsOf(document->image(1), true, counts);
    // Every pixel of the selection counts once in each of the four histograms: 17 - 3 = 14 wide, 9
    // - 2 = 7 high.
    for (const XpHistogram& h : counts)
        EXPECT_EQ(total(h), 98u); // 14 x 7
    EXPECT_EQ(bytesOf(display), pixels);
    histogramsOf(document->image(1), false, whole);
    // The counts of the whole image stay empty: the selection has a store of its own.
    EXPECT_EQ(total(whole[0]), 0u);
    histogramsOf(document->image(0), true, whole);
    // Slot 0 was not prepared for and gets nothing.
    EXPECT_EQ(total(whole[3]), 0u);

    // The same counts as a display conversion with histograms and tone
    // curves of that area.
    Member<Bgra, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtosRGB, BfWide65RGBtosRGB, BfPixelHistogram, BfPixelToneCurve>
        shown(0, 0);
    shown.prepare(document, 1, nullptr);
    // This converter does write pixels, so its destination tile has to match the selection.
    ASSERT_EQ(shown.convert(document, tileOf(source, selection), tileOf(display, selection)), XP_OK);
    // These histograms were empty before, so they now hold this conversion's counts and nothing
    // else.
    histogramsOf(document->image(1), false, whole);
    for (int32_t channel = 0; channel < 4; ++channel)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(counts[channel][b], whole[channel][b]) << channel << ": " << b;

    // A pixmap gone: the previous counts stay.
    XpSharedPtr<BfTile> gone = wholeTile(display);
    // Drops the last owner of the pixmap. The tile refers to it weakly, so the converter finds it
    // gone although the tile itself still exists.
    display = XpSharedPtr<BfPixmap>();
    EXPECT_EQ(selected->convert(document, tileOf(source, selection), gone), XP_E_MISSING_OBJECT);
    histogramsOf(document->image(1), true, counts);
    EXPECT_EQ(total(counts[2]), 98u);
    // An empty selection leaves four empty histograms.
    const XpSharedPtr<BfPixmap> other = destinationImage<BfPixmapCache>(20, 12, 1);
    // Left and right are both 5, so the area has no pixels. That is not an error: the earlier 98
    // are replaced by 0, which also shows that a new count does not add to the old one.
    ASSERT_EQ(selected->convert(document, tileOf(source, XpRect(5, 5, 5, 9)), wholeTile(other)), XP_OK);
    histogramsOf(document->image(1), true, counts);
    for (const XpHistogram& h : counts)
        EXPECT_EQ(total(h), 0u);
}

} // namespace bf_converter_factory_test
