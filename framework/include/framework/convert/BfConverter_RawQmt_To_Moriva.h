#pragma once
// BfConverter_RawQmt_To_Moriva: the first step of every RAW conversion
// chain. It develops a tile of the RAW file's data (BfPixmapQMT, type 4)
// into the engine's result (BfPixmapMoriva, type 5) by running the engine's
// renderer on the tile's rectangle with the document's development
// settings. The engine pixmap views the developed planes of the RAW file's
// level, so nothing is copied.
//
// prepare takes a copy of the settings of the document's image, the "UseSIMD"
// and "UseOldEngine" switches of the configuration, and, when its
// parameters point at an XpSharedPtr<BfTransaction>, that transaction: the
// running conversion of the comparison image, which the converter factory
// hands over when the current image is rendered beside it. The current image
// is rendered only once that conversion has finished, but no worker ever
// waits for it: while it runs, convert answers 0x8201 at once (a wait of no
// time ran out; nothing was rendered), and whoever builds the chain queues
// this step's tasks after the awaited transaction (awaitedTransaction()), so
// that the workers of the convert manager are never all blocked on work
// they would have to run themselves.
//
// convert answers 0 when every engine tile of the rectangle was developed;
// 0x8402 when a tile's pixmap is gone (no renderer is made); 0x8000 when the
// converter has no settings, the document no RAW file, the conversion was
// cancelled, or a tile of it failed, so that the tile is never shown as
// finished with stale pixels. Tiles the renderer finished before a cancel or
// a failure stay finished in the engine, and a later conversion of the same
// rectangle does not develop them again.
//
// In tessaro, a render into a full-size pixmap sets the document's
// full-size-render flag first (the zoom placeholders stop copying then).
//
// Threads: several workers run convert at once, each with its own renderer
// and request; cancel comes from any thread and reaches every render that
// is running, through the list of running renderers kept under the
// converter's lock, and to every render started after it (a worker entering
// convert as its task is withdrawn): once cancelled, the converter renders
// nothing until prepared again. A renderer leaves the list when its render
// ends.
// prepare must not run while conversions of the converter run.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/XpSharedPtr.h"
#include "framework/BfConverter.h"
#include "framework/BfTransaction.h"

namespace vize_moriva {
class UserAdjuster;
}
namespace vize_moriva_utility {
class Renderer;
}

class BfConverter_RawQmt_To_Moriva : public BfConverter {
public:
    using RendererFactory = std::function<std::unique_ptr<vize_moriva_utility::Renderer>()>;

    // The engine's renderer for every conversion; tessaro sets the
    // full-size-render flag.
    explicit BfConverter_RawQmt_To_Moriva(bool setsFullSizeFlag = false);
    // Renderers made by makeRenderer (tests, a renderer with other stages).
    BfConverter_RawQmt_To_Moriva(RendererFactory makeRenderer, bool setsFullSizeFlag);
    ~BfConverter_RawQmt_To_Moriva() override;

    // parameters: null, or the address of an XpSharedPtr<BfTransaction> to
    // wait for (copied; an empty one is no wait). Always 0.
    XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters) override;
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;
    // Cancels every running render; 0.
    XpResult cancel() override;
    XpResult cancelAll() { return cancel(); }

    int32_t imageIndex() const { return m_imageIndex; }
    // The conversion to finish before this one; empty for none.
    XpSharedPtr<BfTransaction> awaitedTransaction() const { return m_awaited; }
    bool hasAdjuster() const { return m_adjuster != nullptr; }
    bool useSimd() const { return m_useSimd; }
    bool useOldEngine() const { return m_useOldEngine; }
    // Renders running now.
    int32_t runningRenderers() const;

    // The engine level of a pixmap level: 0 a fifteenth (2), 1 a fifth (1),
    // 2 and 3 full size (0).
    static int32_t engineLevelOf(int32_t pixmapLevel);

private:
    const RendererFactory m_makeRenderer;
    const bool m_setsFullSizeFlag;
    mutable std::mutex m_lock; // guards m_running and m_cancelled
    std::vector<vize_moriva_utility::Renderer*> m_running;
    bool m_cancelled = false;
    std::unique_ptr<vize_moriva::UserAdjuster> m_adjuster;
    bool m_useSimd = false;
    bool m_useOldEngine = false;
    int32_t m_imageIndex = 0;
    XpSharedPtr<BfTransaction> m_awaited;
};
