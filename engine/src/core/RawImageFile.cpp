#include "engine/core/RawImageFile.h"

#include <algorithm>

namespace vize_moriva {

// --- RawVersion ------------------------------------------------------------------

RawVersion::RawVersion() = default;

RawVersion::~RawVersion() = default;

XpToneCurve RawVersion::getToneCurve(int32_t index) const
{
    if (index < 0 || index >= kCurveCount)
        return XpToneCurve();
    return m_curves[index];
}

void RawVersion::setToneCurve(int32_t index, const XpToneCurve& curve)
{
    if (index >= 0 && index < kCurveCount)
        m_curves[index].Assign(curve);
}

// --- RawVersionList --------------------------------------------------------------

RawVersionList::~RawVersionList() = default;

RawVersion* RawVersionList::at(int32_t i) const
{
    if (i < 0 || i >= count())
        return nullptr;
    return m_versions[static_cast<size_t>(i)].get();
}

int32_t RawVersionList::currentKey() const
{
    const RawVersion* version = current();
    return version ? version->key() : -1;
}

int32_t RawVersionList::setCurrentIndex(int32_t i)
{
    if (i < 0 || i >= count())
        return 2;
    m_currentIndex = i;
    return 0;
}

RawVersion* RawVersionList::findByKey(int32_t key) const
{
    for (const auto& version : m_versions)
        if (version->key() == key)
            return version.get();
    return nullptr;
}

int32_t RawVersionList::add(std::unique_ptr<RawVersion> version)
{
    if (!version)
        return -1;
    m_versions.push_back(std::move(version));
    return count() - 1;
}

int32_t RawVersionList::remove(int32_t i)
{
    if (i < 0 || i >= count())
        return 2;
    if (i == 0 || i == m_currentIndex)
        return 3;
    m_versions.erase(m_versions.begin() + i);
    if (m_currentIndex > i)
        --m_currentIndex;
    return 0;
}

// --- RawImageFile ----------------------------------------------------------------

RawImageFile::RawImageFile() = default;

RawImageFile::~RawImageFile()
{
    // The base part only: a derived file closes its own state in its own
    // destructor.
    RawImageFile::close();
}

int32_t RawImageFile::close()
{
    return 0;
}

bool RawImageFile::supportsColorMode(int32_t mode) const
{
    const std::vector<int32_t> modes = colorModes();
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

} // namespace vize_moriva
