/*
 * Develops one tile of a RAW image by handing its rectangle to a rendering engine. prepare has to
 * run first: it stores the adjustment settings, the transaction to wait for and the engine
 * switches, and clears an earlier cancel. convert then makes a renderer of its own per call and
 * feeds it from those members. The list of running renderers and the cancelled flag share one
 * mutex, which lets cancel reach renderers that are busy on other threads.
 */
#include "framework/convert/BfConverter_RawQmt_To_Moriva.h"

#include <algorithm>
#include <new>

#include "engine/core/RawImageFile.h"
#include "engine/core/Renderer.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/convert/BfChainPixmaps.h"
#include "records/UserAdjuster.h"

using vize_moriva::RenderRequest;
using vize_moriva::UserAdjuster;
using vize_moriva_utility::Renderer;

namespace {

std::unique_ptr<Renderer> engineRenderer()
{
    return std::unique_ptr<Renderer>(new (std::nothrow) Renderer);
}

} // namespace

BfConverter_RawQmt_To_Moriva::BfConverter_RawQmt_To_Moriva(bool setsFullSizeFlag)
    : BfConverter_RawQmt_To_Moriva(engineRenderer, setsFullSizeFlag)
{
}

// The factory is a parameter so that another renderer can be put in place. An empty factory, or
// one that returns null, makes convert report out of memory.
BfConverter_RawQmt_To_Moriva::BfConverter_RawQmt_To_Moriva(RendererFactory makeRenderer, bool setsFullSizeFlag)
    : m_makeRenderer(std::move(makeRenderer)), m_setsFullSizeFlag(setsFullSizeFlag)
{
}

BfConverter_RawQmt_To_Moriva::~BfConverter_RawQmt_To_Moriva() = default;

int32_t BfConverter_RawQmt_To_Moriva::engineLevelOf(int32_t pixmapLevel)
{
    return bfEngineLevelOf(pixmapLevel);
}

XpResult BfConverter_RawQmt_To_Moriva::prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex,
                                               const void* parameters)
{
    m_imageIndex = imageIndex;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = false;
    }
    // The adjuster is copied out of a local clone, so the conversion keeps the settings of this
    // moment while the document may be edited further. Without a document, the adjuster of an
    // earlier prepare stays in use.
    if (document) {
        if (std::unique_ptr<BfDevelopmentParameters> copy = document->image(imageIndex).developmentParameters().clone())
            m_adjuster.reset(new (std::nothrow) UserAdjuster(*copy->GetAdjusterUnlocked()));
    }
    if (parameters)
        m_awaited = *static_cast<const XpSharedPtr<BfTransaction>*>(parameters);
    if (BfApplication* application = bfApplication()) {
        if (const BfConfiguration* configuration = application->getConfiguration()) {
            m_useSimd = configuration->getUseSIMD();
            m_useOldEngine = configuration->getUseOldEngine();
        }
    }
    return XP_OK;
}

int32_t BfConverter_RawQmt_To_Moriva::runningRenderers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int32_t>(m_running.size());
}

XpResult BfConverter_RawQmt_To_Moriva::convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                                               XpSharedPtr<BfTile> destination)
{
    if (!document || !source || !destination)
        return XP_E_MISSING_OBJECT;
    const XpSharedPtr<BfPixmap> from = source->pixmap().lock();
    const XpSharedPtr<BfPixmap> to = destination->pixmap().lock();
    if (!from || !to)
        return XP_E_MISSING_OBJECT;
    if (!m_adjuster)
        return XP_E_FAIL;
    // An unfinished transaction is reported at once instead of being waited for here, before a
    // renderer is made.
    if (m_awaited && !m_awaited->isFinished())
        return XP_E_TIMEOUT;
    vize_moriva::RawImageFile* file = document->rawFile();
    if (!file)
        return XP_E_FAIL;

    std::unique_ptr<Renderer> renderer = m_makeRenderer ? m_makeRenderer() : nullptr;
    // The request only points to this copy, so it has to live until render returns.
    const UserAdjuster adjuster(*m_adjuster);
    if (!renderer)
        return XP_E_OUT_OF_MEMORY;

    const XpRect& rect = source->rect();
    RenderRequest request;
    request.adjuster = &adjuster;
    request.file = file;
    request.targetWidth = from->width();
    request.targetHeight = from->height();
    request.left = rect.left;
    request.top = rect.top;
    // The right and bottom edges of the tile are exclusive, those of the request inclusive: a tile
    // from 0 to 256 is requested as 0 to 255.
    request.right = rect.right - 1;
    request.bottom = rect.bottom - 1;
    request.level = engineLevelOf(from->level());
    request.useSIMD = m_useSimd ? 1 : 0;
    request.useOldEngine = m_useOldEngine ? 1 : 0;
    // Set before rendering starts: a zoom conversion with truncated mapping stops copying rows as
    // soon as it reads 1 here.
    if (m_setsFullSizeFlag && from->level() == BfPixmap::kDefaultLevel)
        document->setFullSizeRendered(1);

    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Withdrawn between the task's start and here: the cancel found no
        // renderer to stop, and this one would hand its settings to the
        // document over those of the render that replaced it.
        if (m_cancelled)
            return XP_E_FAIL;
        // Entered under the same lock as the test above, so a cancel either has set the flag
        // already or finds this renderer in the list.
        try {
            m_running.push_back(renderer.get());
        } catch (const std::bad_alloc&) {
            return XP_E_OUT_OF_MEMORY;
        }
    }
    // The lock is not held while rendering; otherwise cancel would block until the tile was
    // finished.
    const int rendered = renderer->render(request);
    const bool cancelled = renderer->isCancelled();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The entry must go before the renderer is destroyed on return, or cancel would call into
        // a deleted object.
        m_running.erase(std::find(m_running.begin(), m_running.end(), renderer.get()));
    }
    // A failed tile keeps its old pixels: the tile must not pass as done.
    if (cancelled || rendered != 0 || renderer->failedTiles() != 0)
        return XP_E_FAIL;
    return XP_OK;
}

XpResult BfConverter_RawQmt_To_Moriva::cancel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelled = true;
    // Calling under the lock keeps the listed renderers alive, since convert needs the same lock
    // to take one out.
    for (Renderer* renderer : m_running)
        renderer->cancel();
    return XP_OK;
}
