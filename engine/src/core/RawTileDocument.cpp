/*
 * Keeps the development state of one opened RAW file: a processor with the settings in force and,
 * per level, a size request, tile states and planes. attachParser must succeed before createLevel,
 * which only records the request; levelPlanes then builds the planes when they are first asked
 * for. Tiles hold the development lock shared through holdAdjustment while settings changes take
 * it exclusively, and the level mutex guards requests and building. Where both are taken, the
 * development lock comes first. New settings lower the tile states no further than the change
 * requires.
 */
#include "engine/core/RawTileDocument.h"

#include <cstdio>
#include <mutex>

#include "base/XpThread.h"
#include "engine/UserAdjuster.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/Parser.h"

namespace vize_moriva {

namespace {

bool validLevel(int32_t level)
{
    return level >= 0 && level < RawTileDocument::kLevelCount;
}

// Settings whose change invalidates the raw part of a tile (noise
// reduction, demosaicing, KLV) and those that only touch its colours.
constexpr int32_t UserAdjuster::* kRawGroup[] = {
    &UserAdjuster::userEnableNR,  &UserAdjuster::userNRAmout,   &UserAdjuster::userNRChroma,
    &UserAdjuster::userNREdge,    &UserAdjuster::userEnableKLV, &UserAdjuster::userKLVHilite,
    &UserAdjuster::userKLVShadow,
};
constexpr int32_t UserAdjuster::* kColorGroup[] = {
    &UserAdjuster::userEffectMode,     &UserAdjuster::userWhiteBalanceMode, &UserAdjuster::userTempAdjust,
    &UserAdjuster::userColorTemp,      &UserAdjuster::userColorRendering,   &UserAdjuster::userExposure,
    &UserAdjuster::userSaturation,     &UserAdjuster::userContrast,         &UserAdjuster::userHue,
    &UserAdjuster::userApComGain,      &UserAdjuster::userThreshold,        &UserAdjuster::userOvershoot,
    &UserAdjuster::userUndershoot,     &UserAdjuster::userFlagHueTurnBlock,
};
// Compared only when the new white balance mode is the gray point one: under another mode, moving
// these points leaves the developed tiles valid.
constexpr int32_t UserAdjuster::* kGrayPoint[] = {
    &UserAdjuster::userGrayPointX0,
    &UserAdjuster::userGrayPointY0,
    &UserAdjuster::userGrayPointX1,
    &UserAdjuster::userGrayPointY1,
};

template <size_t N>
bool anyDiffers(const UserAdjuster& a, const UserAdjuster& b, int32_t UserAdjuster::* const (&fields)[N])
{
    for (auto field : fields)
        if (a.*field != b.*field)
            return true;
    return false;
}

} // namespace

// An empty factory is replaced by one that makes a plain DevelopmentProcessor, so attachParser can
// call m_processorFactory without testing it.
RawTileDocument::RawTileDocument(ProcessorFactory processorFactory)
    : m_processorFactory(processorFactory ? std::move(processorFactory)
                                         : ProcessorFactory([] { return std::make_unique<DevelopmentProcessor>(); }))
{
}

RawTileDocument::~RawTileDocument() = default;

// Reduced sizes are rounded down to even numbers, the full size is passed through as it is: a
// width of 4256 gives 4256, 850 (851 made even) and 282 (283 made even). For an unknown level the
// outputs are left untouched.
bool RawTileDocument::levelSize(int32_t level, int32_t width, int32_t height, int32_t& levelWidth,
                                int32_t& levelHeight)
{
    static constexpr int32_t kDivisors[kLevelCount] = {1, 5, 15};
    if (!validLevel(level))
        return false;
    levelWidth = level == 0 ? width : (width / kDivisors[level]) & ~1;
    levelHeight = level == 0 ? height : (height / kDivisors[level]) & ~1;
    return true;
}

// The members are replaced only after setup and rebuild have succeeded, so a refused parser leaves
// the previous one in force. The parser and its raw plane are kept as plain pointers and must
// outlive their use here.
int RawTileDocument::attachParser(Parser* parser)
{
    if (!parser)
        return kEngineBadFormat;
    return guardEngineCall([&] {
        PlaneBuffer* raw = parser->rawPlane();
        const UserAdjuster* asShot = parser->asShotAdjuster();
        // A file whose as-shot colour mode has no record cannot be
        // developed as shot: refuse it rather than hand the processor
        // nothing.
        const CameraProcessingRecord* record =
            asShot ? parser->findColorModeRecord(asShot->userSelectColorMode) : nullptr;
        if (!raw || !asShot || !record)
            return kEngineBadFormat;

        std::unique_ptr<DevelopmentProcessor> processor = m_processorFactory();
        std::lock_guard<DevelopmentLock> exclusive(m_developmentLock);
        if (raw->margin() == LevelPlanes::kRawMargin)
            raw->fillMargins();
        if (int code = processor->setup(raw, this))
            return code;
        processor->setCameraRecord(*record, asShot);
        processor->setAdjuster(*asShot);
        processor->rebuild();

        m_parser = parser;
        m_processor = std::move(processor);
        m_rawPlane = raw;
        return kEngineOk;
    });
}

int RawTileDocument::createLevel(int32_t width, int32_t height, int32_t, bool withWorkPlanes, int32_t level)
{
    if (!validLevel(level) || !m_rawPlane)
        return kEngineCannotOpen;
    // What making the planes would refuse is refused now: a negative size,
    // or a reduction to more cells than the raw plane has.
    const bool copy = width == m_rawPlane->width() && height == m_rawPlane->height();
    // Sizes are compared in pairs of pixels: against a raw width of 4000, 4001 still counts as
    // 2000 pairs and passes, while 4002 makes 2001 and is refused.
    if (width < 0 || height < 0 ||
        (!copy && (width / 2 > m_rawPlane->width() / 2 || height / 2 > m_rawPlane->height() / 2)))
        return kEngineNotAvailable;
    return guardEngineCall([&] {
        // Made before the locks are taken, so a failing init returns with the level's old planes
        // and states intact.
        auto states = std::make_unique<TileState>();
        if (int code = states->init(width, height))
            return code;
        std::lock_guard<DevelopmentLock> exclusive(m_developmentLock);
        std::lock_guard<std::mutex> levels(m_levelMutex);
        // The flag goes down before the planes go, since levelPlanes reads it without the mutex.
        // Plane and tile state pointers handed out earlier for this level end here.
        m_levelReady[level].store(false, std::memory_order_relaxed);
        m_levels[level].reset();
        m_requests[level] = LevelRequest{true, width, height, withWorkPlanes};
        m_tileStates[level] = std::move(states);
        return kEngineOk;
    });
}

int32_t RawTileDocument::levelBuildCount(int32_t level) const
{
    return validLevel(level) ? m_levelBuilds[level].load() : 0;
}

LevelPlanes* RawTileDocument::levelPlanes(int32_t level) const
{
    if (!validLevel(level))
        return nullptr;
    // The quick path once the planes exist: this acquire pairs with the release store below, so a
    // thread that sees the flag also sees the finished planes.
    if (m_levelReady[level].load(std::memory_order_acquire))
        return m_levels[level].get();
    std::lock_guard<std::mutex> levels(m_levelMutex);
    // Looked at again under the mutex, because another thread may have built the level while this
    // one waited.
    if (m_levelReady[level].load(std::memory_order_relaxed))
        return m_levels[level].get();
    const LevelRequest& request = m_requests[level];
    if (!request.created)
        return nullptr;
    // The reduction's weights are computed with rounding to nearest,
    // whichever thread asks first (the engine's threads round toward zero).
    XpFpuRoundingGuard nearest;
    const int made = guardEngineCall([&] {
        auto planes = std::make_unique<LevelPlanes>();
        if (int code = planes->create(m_rawPlane, request.width, request.height, request.withWorkPlanes))
            return code;
        m_levels[level] = std::move(planes);
        return kEngineOk;
    });
    // The flag stays down after a failure, so the next call tries the build again.
    if (made != kEngineOk)
        return nullptr;
    m_levelBuilds[level].fetch_add(1);
    m_levelReady[level].store(true, std::memory_order_release);
    return m_levels[level].get();
}

void RawTileDocument::invalidateAll()
{
    std::lock_guard<DevelopmentLock> exclusive(m_developmentLock);
    dropDevelopedTiles();
}

// Takes no lock itself, because takeAdjuster and holdAdjustment reach it through updateAdjuster
// with the exclusive lock already held; invalidateAll is the entry that locks.
void RawTileDocument::dropDevelopedTiles()
{
    m_restartLevel = TileState::kNothingValid;
    for (auto& states : m_tileStates)
        if (states)
            states->resetAll();
}

bool RawTileDocument::workPlanesAllocated(int32_t level) const
{
    return validLevel(level) && m_requests[level].created ? m_requests[level].withWorkPlanes : true;
}

PlaneBuffer* RawTileDocument::plane(int32_t index, int32_t level) const
{
    if (index < 0 || index >= LevelPlanes::kPlaneCount)
        return nullptr;
    const LevelPlanes* planes = levelPlanes(level);
    return planes ? planes->plane(index) : nullptr;
}

PlaneBuffer* RawTileDocument::mosaic(int32_t level) const
{
    if (level == 0 && m_rawPlane && m_rawPlane->margin() == LevelPlanes::kRawMargin) {
        // Held for this block only: plane() below locks the same mutex through levelPlanes, and a
        // std::mutex taken twice by one thread would hang it.
        std::lock_guard<std::mutex> levels(m_levelMutex);
        const LevelRequest& request = m_requests[0];
        if (request.created && request.width == m_rawPlane->width() && request.height == m_rawPlane->height())
            return m_rawPlane;
    }
    return plane(0, level);
}

TileState* RawTileDocument::tiles(int32_t level) const
{
    return validLevel(level) ? m_tileStates[level].get() : nullptr;
}

int32_t RawTileDocument::tileCount(int32_t level) const
{
    const TileState* states = tiles(level);
    return states ? states->count() : 0;
}

int32_t RawTileDocument::tileState(int32_t tile, int32_t level) const
{
    const TileState* states = tiles(level);
    return states ? states->state(tile) : 0;
}

void RawTileDocument::setTileState(int32_t state, int32_t tile, int32_t level)
{
    if (TileState* states = tiles(level))
        states->setState(state, tile);
}

// The fallback for a level without states is not an empty rectangle: with inclusive edges, {0, 0,
// 0, 0} covers one pixel.
InclusiveRect RawTileDocument::tileRect(int32_t tile, int32_t level) const
{
    const TileState* states = tiles(level);
    return states ? states->rect(tile) : InclusiveRect{0, 0, 0, 0};
}

bool RawTileDocument::adjusterDiffers(const UserAdjuster& adjuster) const
{
    const UserAdjuster* current = m_processor ? m_processor->adjuster() : nullptr;
    return current && current->differs(adjuster);
}

// Tested from the deepest stage outward: a change of exposure alone gives kRawDone, exposure
// together with noise reduction gives kNothingValid. The colour mode is not looked at here, as
// updateAdjuster handles it separately.
int32_t RawTileDocument::restartLevelFor(const UserAdjuster& previous, const UserAdjuster& next)
{
    if (anyDiffers(previous, next, kRawGroup))
        return TileState::kNothingValid;
    if (anyDiffers(previous, next, kColorGroup) ||
        (next.userWhiteBalanceMode == UserAdjuster::kWhiteBalanceGrayPoint && anyDiffers(previous, next, kGrayPoint)))
        return TileState::kRawDone;
    return TileState::kFinished;
}

// The caller holds the development lock exclusively and calls rebuild() after a true result. An
// unknown colour mode is refused before anything has changed.
bool RawTileDocument::updateAdjuster(const UserAdjuster& adjuster)
{
    const UserAdjuster* current = m_processor ? m_processor->adjuster() : nullptr;
    if (!current)
        return false;
    if (adjuster.userSelectColorMode != current->userSelectColorMode) {
        const CameraProcessingRecord* record = findCameraRecord(adjuster.userSelectColorMode);
        if (!record) {
            std::fputs("invalid color mode\n", stdout);
            return false;
        }
        m_processor->setCameraRecord(*record, &adjuster);
        m_processor->setAdjuster(adjuster);
        dropDevelopedTiles();
        return true;
    }
    // Computed before setAdjuster, because `current` points at the processor's own settings, which
    // that call replaces.
    m_restartLevel = restartLevelFor(*current, adjuster);
    m_processor->setAdjuster(adjuster);
    for (auto& states : m_tileStates)
        if (states)
            states->lowerTo(m_restartLevel);
    return true;
}

void RawTileDocument::rebuild()
{
    if (m_processor)
        m_processor->rebuild();
}

bool RawTileDocument::takeAdjuster(const UserAdjuster& adjuster)
{
    std::lock_guard<DevelopmentLock> exclusive(m_developmentLock);
    if (!adjusterDiffers(adjuster))
        return false;
    updateAdjuster(adjuster);
    rebuild();
    return true;
}

std::shared_lock<DevelopmentLock> RawTileDocument::holdAdjustment(const UserAdjuster* adjuster)
{
    // The usual case ends here, with the settings already matching and other tiles free to run
    // alongside.
    std::shared_lock<DevelopmentLock> shared(m_developmentLock);
    if (!adjuster || !adjusterDiffers(*adjuster))
        return shared;
    // The shared hold has to go before the exclusive one is requested, or this thread would wait
    // for itself. Another thread may get in between, hence the second comparison below.
    shared.unlock();
    std::unique_lock<DevelopmentLock> exclusive(m_developmentLock);
    // A colour mode the file has no record for is refused as takeAdjuster
    // refuses it: the tile is then developed with what the document holds.
    if (adjusterDiffers(*adjuster) && updateAdjuster(*adjuster))
        rebuild();
    // release() only detaches the guard, the lock stays taken. Turning it into a shared hold
    // without unlocking keeps another change of settings from slipping in before the tile is
    // developed.
    exclusive.release();
    m_developmentLock.unlockToShared();
    return std::shared_lock<DevelopmentLock>(m_developmentLock, std::adopt_lock);
}

CameraProcessingRecord* RawTileDocument::findCameraRecord(int32_t colorMode) const
{
    return m_parser ? m_parser->findColorModeRecord(colorMode) : nullptr;
}

} // namespace vize_moriva
