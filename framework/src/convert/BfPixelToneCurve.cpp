#include "framework/convert/BfPixelToneCurve.h"

#include "framework/BfImage.h"
#include "imaging/XpDevelopmentParameters.h"

namespace {

// The table of the straight line, built once.
const XpToneTable16& straightTable()
{
    static const XpToneTable16 table = XpToneCurve().BuildTable16(kBfToneTableEntries);
    return table;
}

} // namespace

bool bfIsStraightToneCurve(const XpToneCurve& curve)
{
    const std::vector<XpSerialize::Point> points = curve.GetControlPoints();
    if (points.size() < 2)
        return true;
    const XpSerialize::Point& first = points.front();
    const XpSerialize::Point& last = points.back();
    if (!(first.x == 0.0 && first.y == 0.0 && last.x == 1.0 && last.y == 1.0))
        return false;
    for (const XpSerialize::Point& p : points) {
        if (!(p.x == p.y))
            return false;
    }
    return true;
}

bool bfAreStraightToneCurves(const XpDevelopmentParameters& parameters)
{
    bool straight = true;
    for (int32_t i = 0; i < XpDevelopmentParameters::kCurveCount; ++i) {
        const XpToneCurve* curve = parameters.GetToneCurve(i);
        straight = straight && curve && bfIsStraightToneCurve(*curve);
    }
    return straight;
}

XpResult BfPixelToneCurve::prepare(const BfImage& image)
{
    XpToneTable16 tables[4];
    const XpDevelopmentParameters& parameters = image.developmentParameters();
    for (int32_t i = 0; i < 4; ++i) {
        const XpToneCurve* curve = parameters.GetToneCurve(i);
        // A curve without a shape of its own would hand out the table of its
        // earlier points, or none: it acts as the straight line instead.
        if (curve && curve->ControlPointCount() >= 2) {
            tables[i] = curve->BuildTable16(kBfToneTableEntries);
            // Without a table, the curve lost its points meanwhile, or its
            // table could not be made: that is no straight line.
            if (!tables[i] && curve->ControlPointCount() >= 2)
                return XP_E_OUT_OF_MEMORY;
        }
        if (!tables[i])
            tables[i] = straightTable();
        if (!tables[i])
            return XP_E_OUT_OF_MEMORY;
    }
    useTables(tables);
    return XP_OK;
}

void BfPixelToneCurve::useTables(const XpToneTable16 (&tables)[4])
{
    for (int32_t i = 0; i < 4; ++i)
        m_tables[i] = tables[i];
    m_red = m_tables[kRed]->data();
    m_green = m_tables[kGreen]->data();
    m_blue = m_tables[kBlue]->data();
    m_master = m_tables[kMaster]->data();
}
