/*
 * Keeps the information rows of the view's document and replaces them when a notification says
 * that this document was read, became current, was redrawn or was closed. notify() changes the
 * document first, then the rows, then asks for an update; rows() gives callers the result.
 * m_rowsLock guards the rows on both sides.
 */
#include "framework/BfViewInformation.h"

#include <utility>

#include "BfViewDocuments.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfTagValueFormatter.h"

BfViewInformation::BfViewInformation() : BfViewInformation(BfTagValueFormatter::applicationStrings()) {}

BfViewInformation::BfViewInformation(const BfStringsManager* strings) : m_strings(strings) {}

std::vector<BfInformationRow> BfViewInformation::rows() const
{
    // The copy is made under the lock, so the caller can walk it while a rebuild replaces m_rows.
    std::lock_guard<std::mutex> guard(m_rowsLock);
    return m_rows;
}

void BfViewInformation::rebuild()
{
    const XpSharedPtr<BfDocument> shown = document();
    // Built outside the lock, so rows() doesn't wait for it; with no document the rows end up
    // empty.
    std::vector<BfInformationRow> rows;
    if (shown)
        rows = bfBuildInformationRows(*shown, m_strings);
    std::lock_guard<std::mutex> guard(m_rowsLock);
    m_rows = std::move(rows);
}

bool BfViewInformation::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    switch (notification->getCode()) {
    case bfNotificationDocumentRead:
    case bfNotificationCurrentDocument:
        if (XpSharedPtr<BfDocument> current = bfCurrentDocumentOf(*notification)) {
            setDocument(current);
            rebuild();
            requestUpdate();
        }
        break;
    case bfNotificationRedraw:
        if (bfIsAboutViewDocument(*this, *notification)) {
            rebuild();
            requestUpdate();
        }
        break;
    case bfNotificationDocumentClosed:
        if (bfIsAboutViewDocument(*this, *notification)) {
            setDocument(XpSharedPtr<BfDocument>());
            {
                std::lock_guard<std::mutex> guard(m_rowsLock);
                m_rows.clear();
            }
            requestUpdate();
        }
        break;
    default:
        break;
    }
    return false;
}
