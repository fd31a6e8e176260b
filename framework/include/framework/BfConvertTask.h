#pragma once
// BfConvertTask: one tile of conversion work. It runs one converter on one
// source tile and one destination tile of a document.
//
// The document controller builds the tasks of a conversion, gives them
// priorities (higher runs first) and puts them into a transaction, which it
// hands to the convert manager; a worker of the manager runs each task at
// most once and then finishes it with the run's result as its output
// value. A task may be cancelled from any thread at any time: before its
// run it is skipped (run answers 0 and converts nothing), during its run
// the cancel is passed on to the converter.
//
// A run that fails (0x8402 when a tile's pixmap is gone, 0x8401 when memory
// runs out, any other code of the converter) is kept by the task and
// answered by getResult, so the task's transaction reports the failure
// (BfTransaction::getResult) instead of a success. A cancelled task's
// result does not count (the transaction skips cancelled objects).

#include <atomic>
#include <cstdint>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "framework/BfConverter.h"
#include "framework/BfDocument.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"

class BfConvertTask : public BfTransactionObject {
public:
    // Keeps the four pointers; not cancelled, not finished, priority 0, not
    // running. Composite tasks pass an empty converter and empty tiles.
    BfConvertTask(XpSharedPtr<BfDocument> document, XpSharedPtr<BfConverter> converter, XpSharedPtr<BfTile> source,
                  XpSharedPtr<BfTile> destination);
    ~BfConvertTask() override;

    // Marks the task cancelled; while it is inside the converter, answers
    // the converter's cancel, else 0.
    XpResult cancel() override;
    // The failure of the run (or the non-zero output the worker finished the
    // task with); 0 while none.
    XpResult getResult() const override;
    // Converts the source tile into the destination tile and answers the
    // converter's result; 0 without converting for a cancelled or finished
    // task; 0x8000 for a task without a converter.
    virtual XpResult run();

    XpSharedPtr<BfDocument> document() const { return m_document; }
    XpSharedPtr<BfConverter> converter() const { return m_converter; }
    XpSharedPtr<BfTile> sourceTile() const { return m_source; }
    XpSharedPtr<BfTile> destinationTile() const { return m_destination; }
    // The destination tile's generation when the task was made: the
    // settings the task converts with are those of that generation.
    uint32_t destinationGeneration() const { return m_destinationGeneration; }
    // True only while run is inside the converter.
    bool isRunning() const { return m_running.load(); }

protected:
    // Keeps a failed result for getResult; 0 is ignored.
    void recordResult(XpResult result);

private:
    const XpSharedPtr<BfDocument> m_document;
    const XpSharedPtr<BfConverter> m_converter;
    const XpSharedPtr<BfTile> m_source;
    const XpSharedPtr<BfTile> m_destination;
    const uint32_t m_destinationGeneration;
    std::atomic<bool> m_running{false};
    std::atomic<XpResult> m_failure{XP_OK};
};
