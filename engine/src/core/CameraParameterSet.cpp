#include "engine/core/CameraParameterSet.h"

#include <cstdio>

namespace vize_moriva {

namespace {

template <class T>
std::unique_ptr<T> copyOf(const std::unique_ptr<T>& source)
{
    return source ? std::make_unique<T>(*source) : nullptr;
}

} // namespace

std::string AsicGam::dumpText() const
{
    char line[64];
    std::snprintf(line, sizeof line, "\nAsicGam <%p>\n", static_cast<const void*>(this));
    std::string text = line;
    for (int32_t n = 0; n < kDataSetCount; ++n) {
        std::snprintf(line, sizeof line, "\tdata_set%d:\n", static_cast<int>(n));
        text += line;
        const uint16_t* set = dataSet(n);
        for (int32_t i = 0; i < dataSetLength(n); ++i) {
            std::snprintf(line, sizeof line, "\t\t%3d: 0x%04x\n", static_cast<int>(i), static_cast<unsigned>(set[i]));
            text += line;
        }
    }
    return text;
}

void AsicGam::dump() const
{
    std::fputs(dumpText().c_str(), stdout);
}

CameraParameterSet::CameraParameterSet()
    : asicGam(std::make_unique<AsicGam>()),
      parameterBlock(std::make_unique<CameraParameterBlock>()),
      baseAsicGam(std::make_unique<AsicGam>()),
      baseParameterBlock(std::make_unique<CameraParameterBlock>())
{
}

CameraParameterSet::CameraParameterSet(const CameraParameterSet& other) : CameraParameterValues()
{
    *this = other;
}

CameraParameterSet& CameraParameterSet::operator=(const CameraParameterSet& other)
{
    if (&other == this)
        return *this;
    asicGam.reset();
    parameterBlock.reset();
    baseAsicGam.reset();
    baseParameterBlock.reset();
    static_cast<CameraParameterValues&>(*this) = CameraParameterValues();

    // Made aside first, so that a failure leaves none of them behind.
    auto table = copyOf(other.asicGam);
    auto block = copyOf(other.parameterBlock);
    auto baseTable = copyOf(other.baseAsicGam);
    auto baseBlock = copyOf(other.baseParameterBlock);
    asicGam = std::move(table);
    parameterBlock = std::move(block);
    baseAsicGam = std::move(baseTable);
    baseParameterBlock = std::move(baseBlock);
    static_cast<CameraParameterValues&>(*this) = other;
    return *this;
}

CameraParameterSet::~CameraParameterSet() = default;

} // namespace vize_moriva
