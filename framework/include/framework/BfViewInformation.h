#pragma once
// BfViewInformation: the view behind the information palette. It follows
// the current document and keeps the palette's rows (BfInformationRows.h)
// for it: built when the document becomes current and again on every
// redraw of it, so that the size rows appear once the full-size conversion
// has finished; emptied when it closes. Batch documents are ignored.
//
// Threads: notify and the rebuild run on the bus's dispatcher threads; the
// palette reads rows on its own thread after an update request. The rows
// are guarded by the view's lock and handed out as a copy, so a palette
// never reads a vector that a dispatcher is refilling.

#include <mutex>
#include <vector>

#include "framework/BfInformationRows.h"
#include "framework/BfView.h"

class BfStringsManager;

class BfViewInformation : public BfView {
public:
    // Texts from the application's string table.
    BfViewInformation();
    // Texts from `strings` (null: empty texts), which must outlive the view.
    explicit BfViewInformation(const BfStringsManager* strings);

    // A copy of the rows; empty until a document became current.
    std::vector<BfInformationRow> rows() const;
    // Rebuilds the rows for the view's document: none unless it is set and
    // loaded.
    void rebuild();

    // Current document (20001, 20005): follows it, rebuilds, asks for a
    // repaint. Redraw (20002) of its document: rebuilds and asks for a
    // repaint. Closed (20004): drops it and its rows. Never marks a
    // notification handled.
    bool notify(XpSharedPtr<BfNotification> notification) override;

private:
    const BfStringsManager* const m_strings;
    mutable std::mutex m_rowsLock;
    std::vector<BfInformationRow> m_rows;
};
