#pragma once
// BfConverter_RawQmt_To_Moriva: the step of a conversion chain from the RAW
// file's data (BfPixmapQMT, type 4) to the engine's result (BfPixmapMoriva,
// type 5).
//
// prepare keeps the image index and, when its parameters point at an
// XpSharedPtr<BfTransaction>, a copy of that transaction: the running
// conversion of the comparison image, which the converter factory hands
// over when the current image is rendered beside it. The current image is
// rendered only once that conversion has finished, but no worker ever waits
// for it: while it runs, convert answers 0x8201 at once (a wait of no time
// ran out; nothing was rendered), and whoever builds the chain queues this
// step's tasks after the awaited transaction (awaitedTransaction()), so
// that the workers of the convert manager are never all blocked on work
// they would have to run themselves.
//
// Rendering into the engine pixmap is the RAW reader bridge's; until it
// joins this converter, convert renders nothing and answers 0x8000.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "framework/BfConverter.h"
#include "framework/BfTransaction.h"

class BfConverter_RawQmt_To_Moriva : public BfConverter {
public:
    BfConverter_RawQmt_To_Moriva();
    ~BfConverter_RawQmt_To_Moriva() override;

    // parameters: null, or the address of an XpSharedPtr<BfTransaction> to
    // wait for (copied; an empty one is no wait).
    XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters) override;
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;

    int32_t imageIndex() const { return m_imageIndex; }
    // The conversion to finish before this one; empty for none.
    XpSharedPtr<BfTransaction> awaitedTransaction() const { return m_awaited; }

private:
    int32_t m_imageIndex = 0;
    XpSharedPtr<BfTransaction> m_awaited;
};
