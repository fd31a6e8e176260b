#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <thread>
#include <vector>

#include "base/XpIniElement.h"
#include "base/XpThread.h"
#include "records/ToneCurveRecord.h"
#include "imaging/XpToneCurve.h"

namespace xp_tone_curve_test {

namespace {

using Point = XpSerialize::Point;

XpToneCurve CurveOf(const std::vector<Point>& points)
{
    XpToneCurve curve;
    // Replace the identity's ends, then add the inner points.
    curve.SetControlPoint(0, points.front());
    curve.SetControlPoint(1, points.back());
    for (size_t i = 1; i + 1 < points.size(); ++i)
        curve.InsertControlPoint(points[i]);
    return curve;
}

// A stored curve with the points as they are, in any order or range.
std::unique_ptr<XpIniDict> Stored(const std::vector<Point>& points)
{
    auto dict = std::make_unique<XpIniDict>();
    dict->Add(u"ToneCurve", XP_INI_DICT);
    auto& curve = static_cast<XpIniDict&>(*dict->Find(u"ToneCurve"));
    XpSerialize::PutLong(curve, u"ControlPointCount", static_cast<int32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        XpString key;
        key.Format(u"ControlPoint%d", static_cast<int32_t>(i));
        XpSerialize::PutPoint(curve, key, points[i]);
    }
    return dict;
}

ToneCurveRecord RecordOf(std::initializer_list<ToneCurvePoint> pairs, int32_t kind = 2)
{
    ToneCurveRecord r;
    r.curveType = kind;
    r.pointCount = static_cast<int32_t>(pairs.size());
    int32_t i = 0;
    for (const ToneCurvePoint& p : pairs)
        r.points[i++] = p;
    return r;
}

void ExpectPoints(const XpToneCurve& curve, const std::vector<Point>& expected)
{
    const std::vector<Point> points = curve.GetControlPoints();
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].x, expected[i].x) << "point " << i;
        EXPECT_DOUBLE_EQ(points[i].y, expected[i].y) << "point " << i;
    }
}

// Truncation of a product in the thread's rounding mode, kept from being
// folded at compile time.
int32_t Chopped(double a, double b)
{
    volatile double va = a, vb = b;
    return static_cast<int32_t>(va * vb);
}

template <class T>
uint64_t Hash(const std::vector<T>& table)
{
    uint64_t h = 1469598103934665603ull ^ table.size();
    for (T v : table)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

} // namespace

TEST(XpToneCurve, StraightCurveTables)
{
    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO) << "the test main runs the thread like the programs";
    const XpToneCurve curve;
    EXPECT_TRUE(curve.IsIdentity());
    EXPECT_EQ(curve.GetBezierPoints().size(), 4u);

    const XpToneTable8 t8 = curve.BuildTable8(256);
    ASSERT_TRUE(t8);
    ASSERT_EQ(t8->size(), 256u);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ((*t8)[i], i);

    // Every step rounds toward zero: the first ramp, which starts at exactly
    // 0, lands one below the diagonal at entries 1 to 186.
    const XpToneTable16 t16 = curve.BuildTable16(65536);
    ASSERT_TRUE(t16);
    ASSERT_EQ(t16->size(), 65536u);
    for (int32_t j = 0; j < 65536; ++j)
        ASSERT_EQ((*t16)[j], (j >= 1 && j <= 186) ? j - 1 : j) << "entry " << j;
}

TEST(XpToneCurve, LevelPastTheLastPoint)
{
    const XpToneCurve curve = CurveOf({{0.0, 0.0}, {0.8, 0.6}});
    const XpToneTable8 t8 = curve.BuildTable8(256);
    const XpToneTable16 t16 = curve.BuildTable16(65536);
    ASSERT_TRUE(t8 && t16);
    EXPECT_EQ(Chopped(0.6, 255), 152);
    EXPECT_EQ(Chopped(0.6, 65535), 39320);
    for (int32_t i = Chopped(255, 0.8); i < 256; ++i)
        ASSERT_EQ((*t8)[i], 152) << i;
    for (int32_t i = Chopped(65535, 0.8); i < 65536; ++i)
        ASSERT_EQ((*t16)[i], 39320) << i;
    EXPECT_LT((*t16)[Chopped(65535, 0.8) - 2], 39320);
}

TEST(XpToneCurve, InsertKeepsXAscending)
{
    XpToneCurve curve;
    EXPECT_EQ(curve.InsertControlPoint({0.5, 0.7}), 1);
    EXPECT_EQ(curve.InsertControlPoint({0.5, 0.2}), 1);
    ExpectPoints(curve, {{0, 0}, {0.495, 0.2}, {0.5, 0.7}, {1, 1}});
    EXPECT_EQ(curve.GetBezierPoints().size(), 10u);
    EXPECT_EQ(curve.InsertControlPoint({1.5, 0.3}), 4);

    XpToneCurve atZero;
    EXPECT_EQ(atZero.InsertControlPoint({0.0, 0.4}), 1);
    ExpectPoints(atZero, {{0, 0}, {0.01, 0.4}, {1, 1}});
    EXPECT_FALSE(atZero.IsIdentity());

    // Out-of-range indices are ignored; Reset gives the identity back.
    atZero.SetControlPoint(3, {0.2, 0.2});
    atZero.RemoveControlPoint(-1);
    atZero.RemoveControlPoint(3);
    EXPECT_EQ(atZero.ControlPointCount(), 3);
    atZero.RemoveControlPoint(1);
    EXPECT_TRUE(atZero.IsIdentity());
    atZero.InsertControlPoint({0.3, 0.3});
    atZero.Reset();
    EXPECT_TRUE(atZero.IsIdentity());
}

TEST(XpToneCurve, HitTests)
{
    const XpToneCurve curve;
    EXPECT_EQ(curve.FindControlPoint({0.05, 0.05}), 0);
    EXPECT_EQ(curve.FindControlPoint({0.2, 0.0}), -1);
    EXPECT_EQ(curve.FindControlPoint({0.97, 0.98}), 1);

    EXPECT_TRUE(curve.IsNearCurve({0.5, 0.5}));
    EXPECT_TRUE(curve.IsNearCurve({0.5, 0.56}));
    EXPECT_FALSE(curve.IsNearCurve({0.2, 0.8}));
    EXPECT_FALSE(curve.IsNearCurve({std::nan(""), 0.5}));
    EXPECT_FALSE(curve.IsNearCurve({1e300, 0.5}));

    struct Case {
        Point a, b, p;
        double distance;
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0.5, 0.25}, 0.25},     // foot inside
        {{0, 0}, {1, 0}, {1.5, 0.0}, 1000000.0}, // foot past the end
        {{0, 0}, {1, 0}, {-0.1, 0.0}, 1000000.0},
        {{0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}, 1000000.0},  // no length
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(xpDistanceToSegment(c.a, c.b, c.p), c.distance);
}

TEST(XpToneCurve, FromEngineRecord)
{
    XpToneCurve curve;
    curve.SetFromCurveRecord(RecordOf({{0, 40}, {200, 300}, {511, 511}}));
    ExpectPoints(curve, {{0, 40 / 511.0}, {200 / 511.0, 300 / 511.0}, {1, 1}});

    // The unnamed end (1, 1) goes; the removal stops at two points.
    curve.SetFromCurveRecord(RecordOf({{100, 200}}));
    ExpectPoints(curve, {{0, 0}, {100 / 511.0, 200 / 511.0}});

    curve.SetFromCurveRecord(RecordOf({{100, 200}, {400, 300}}));
    ExpectPoints(curve, {{100 / 511.0, 200 / 511.0}, {400 / 511.0, 300 / 511.0}});

    // Another kind changes nothing.
    curve.SetFromCurveRecord(RecordOf({{0, 0}, {511, 511}}, -1));
    ExpectPoints(curve, {{100 / 511.0, 200 / 511.0}, {400 / 511.0, 300 / 511.0}});

    // A count beyond the record's ten points reads the ten.
    ToneCurveRecord many = RecordOf({{0, 0}});
    for (int16_t i = 0; i < ToneCurveRecord::kMaxPoints; ++i)
        many.points[i] = {static_cast<int16_t>(i * 50), static_cast<int16_t>(i * 40)};
    many.pointCount = 1000;
    curve.SetFromCurveRecord(many);
    EXPECT_EQ(curve.ControlPointCount(), 10);  // (0,0) .. (450,360); (1,1) dropped
    many.pointCount = -5;
    curve.SetFromCurveRecord(many);
    EXPECT_TRUE(curve.IsIdentity());
}

TEST(XpToneCurve, SaveAndLoad)
{
    XpToneCurve curve = CurveOf({{0.0, 0.1}, {0.25, 0.5}, {1.0, 0.9}});
    XpIniDict dict;
    ASSERT_EQ(curve.Save(dict), XP_OK);
    int32_t count = 0;
    double y = 0;
    ASSERT_TRUE(XpSerialize::GetLong(dict, u"ToneCurve/ControlPointCount", &count));
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(XpSerialize::GetDouble(dict, u"ToneCurve/ControlPoint1/Y", &y));
    EXPECT_EQ(y, 0.5);
    // Puts never overwrite: a second save into the same dictionary fails.
    EXPECT_EQ(curve.Save(dict), XP_E_FAIL);

    XpToneCurve loaded;
    ASSERT_EQ(loaded.Load(dict), XP_OK);
    ExpectPoints(loaded, curve.GetControlPoints());
    EXPECT_EQ(loaded.GetBezierPoints().size(), 7u);

    // Three points announced, two present: nothing changes.
    ASSERT_EQ(dict.Remove(u"ToneCurve/ControlPoint2"), XP_OK);
    XpToneCurve kept;
    EXPECT_EQ(kept.Load(dict), XP_E_FAIL);
    EXPECT_TRUE(kept.IsIdentity());

    XpIniDict empty;
    EXPECT_EQ(kept.Load(empty), XP_E_FAIL);
    ASSERT_EQ(empty.Add(u"ToneCurve", XP_INI_DICT), XP_OK);
    EXPECT_EQ(kept.Load(empty), XP_E_FAIL);  // no count
    EXPECT_TRUE(kept.IsIdentity());
}

TEST(XpToneCurve, TablesAreSharedPerSizeAndOutliveChanges)
{
    XpToneCurve curve;
    const XpToneTable16 big = curve.BuildTable16(65536);
    const XpToneTable8 small = curve.BuildTable8(256);
    const XpToneTable16 other = curve.BuildTable16(1024);
    ASSERT_TRUE(big && small && other);
    // Asking for another size or width leaves earlier tables alone.
    EXPECT_EQ(curve.BuildTable16(65536).get(), big.get());
    EXPECT_EQ(curve.BuildTable8(256).get(), small.get());
    EXPECT_EQ(other->size(), 1024u);
    EXPECT_EQ((*other)[1023], 65535);

    // A change makes new tables; the old ones still hold the old curve.
    curve.InsertControlPoint({0.5, 0.9});
    const XpToneTable16 changed = curve.BuildTable16(65536);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed.get(), big.get());
    EXPECT_EQ((*big)[32768], 32768);
    EXPECT_GT((*changed)[32768], 58000);

    EXPECT_FALSE(curve.BuildTable8(0));
    EXPECT_FALSE(curve.BuildTable16(-1));
    EXPECT_FALSE(curve.BuildTable16(XpToneCurve::kMaxTableEntries + 1));

    // Without two points there is no curve: the last table of the size, if any.
    ASSERT_EQ(curve.Load(*Stored({})), XP_OK);
    EXPECT_EQ(curve.ControlPointCount(), 0);
    EXPECT_EQ(curve.BuildTable16(65536).get(), changed.get());
    EXPECT_FALSE(curve.BuildTable16(4096));
}

TEST(XpToneCurve, OddPointsStayInsideTheTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<Point>> curves = {
        {{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}},         // vertical step
        {{0, 0}, {0.5, 0.5}, {0.5, 0.5}, {1, 1}},         // doubled point
        {{-0.5, 2.0}, {0.3, 0.4}, {1.5, -1.0}},           // outside the square
        {{0.9, 0.1}, {0.2, 0.9}, {0.4, 0.3}},             // out of order
        {{0, 0}, {nan, 0.5}, {1, 1}},
        {{0, 0}, {0.5, 1e308}, {1, 1}},
    };
    for (const std::vector<Point>& points : curves) {
        XpToneCurve curve;
        ASSERT_EQ(curve.Load(*Stored(points)), XP_OK);
        ASSERT_EQ(curve.ControlPointCount(), static_cast<int32_t>(points.size()));
        for (int32_t count : {1, 2, 256, 65536}) {
            const XpToneTable16 t = curve.BuildTable16(count);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->size(), static_cast<size_t>(count));
        }
        const XpToneTable8 t8 = curve.BuildTable8(256);
        ASSERT_TRUE(t8);
        curve.IsNearCurve({0.5, 0.5});
    }
}

TEST(XpToneCurve, ThreadsAskingDifferentSizesWhileTheCurveChanges)
{
    // The curve takes 51 shapes: the identity and one inner point at 50
    // places. Every table a worker gets must be the whole table of one of
    // them, however the builds and edits interleave.
    const auto shape = [](XpToneCurve& curve, int32_t round) {
        return curve.InsertControlPoint({0.25 + (round % 50) * 0.01, 0.6});
    };
    const int32_t counts[] = {256, 1024, 4096, 65536};
    std::map<int32_t, std::set<uint64_t>> valid;
    for (int32_t count : counts) {
        for (int32_t round = -1; round < 50; ++round) {
            XpToneCurve reference;
            if (round >= 0)
                shape(reference, round);
            valid[count].insert(Hash(*reference.BuildTable16(count)));
            valid[count].insert(Hash(*reference.BuildTable8(count)));
        }
    }

    XpToneCurve curve;
    std::atomic<int32_t> running{static_cast<int32_t>(std::size(counts))};
    std::atomic<int32_t> failures{0};
    std::vector<std::thread> workers;
    for (int32_t count : counts) {
        workers.emplace_back([&, count] {
            xpInitThreadEnvironment();
            const std::set<uint64_t>& tables = valid.at(count);
            for (int32_t round = 0; round < 100; ++round) {
                const XpToneTable16 t16 = curve.BuildTable16(count);
                const XpToneTable8 t8 = curve.BuildTable8(count);
                // Read the whole tables after the others asked for theirs.
                if (!t16 || !t8 || !tables.count(Hash(*t16)) || !tables.count(Hash(*t8)))
                    ++failures;
            }
            --running;
        });
    }
    // Edit the curve for as long as the workers build tables.
    for (int32_t round = 0; running > 0; ++round) {
        const int32_t at = shape(curve, round);
        curve.IsIdentity();
        curve.RemoveControlPoint(at);
    }
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(curve.IsIdentity());
}

} // namespace xp_tone_curve_test
