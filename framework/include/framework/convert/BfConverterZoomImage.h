#pragma once
// BfConverterZoomImage: fills a tile of one level's display pixmap with a
// nearest-neighbour enlargement or reduction of another level's display
// pixmap, as a quick placeholder while the exact conversion of the level is
// still pending.
//
// prepare computes, once, which source column and row every destination
// column and row copies, inside the levels' image areas (margins kept in
// place); convert is then a table-driven copy of 32-bit BGRA pixels. It
// waits for the source area at most 100 polls of 1 ms, and skips the
// placeholder (0x8402) rather than hold up the queue. A placeholder answers
// 0xC400: the destination tile stays not done, so the composite task stops
// and the level's own conversion still runs.
//
// Mapping: pellora's rounds to the nearest source pixel; tessaro's truncates
// and stops copying rows once the document's full-size render has begun.
//
// Threads: convert runs on several workers at once reading the maps, which
// only prepare writes (never while conversions run). cancel may come from
// any thread; it is never cleared.

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/BfConverter.h"

// The record whose address prepare receives.
struct BfZoomParameters {
    int32_t pixmapType = 0;
    int32_t sourceLevel = 0;
    int32_t destinationLevel = 0;
};

class BfConverterZoomImage : public BfConverter {
public:
    enum class Mapping { Rounded, Truncated };

    // Rounded is pellora's, Truncated tessaro's.
    explicit BfConverterZoomImage(Mapping mapping = Mapping::Rounded);
    ~BfConverterZoomImage() override;

    // parameters: const BfZoomParameters*. 0; 0x8000 without a loaded
    // document, parameters, or either pixmap; 0x8401 when the maps cannot
    // be made (the converter then has none).
    XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters) override;
    // 0xC400 once the placeholder is copied; 0x8402 when a pixmap is gone,
    // the converter has no maps, the source area was not ready in time, or
    // the converter was cancelled.
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;
    XpResult cancel() override;

    // The source column of destination column x (and row of row y); -1 for
    // one outside the image area, or out of range.
    int32_t columnFor(int32_t x) const;
    int32_t rowFor(int32_t y) const;

private:
    const Mapping m_mapping;
    int32_t m_imageIndex = 0;
    std::vector<int32_t> m_columnMap;
    std::vector<int32_t> m_rowMap;
    std::atomic<bool> m_cancelled{false};
};
