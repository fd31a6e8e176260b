#pragma once
// The versions of development settings of a RAW document.

#include <cstdint>

class BfDocument;

class BfVersionList {
public:
    BfVersionList() = default;
    virtual ~BfVersionList() = default;
    BfVersionList(const BfVersionList&) = delete;
    BfVersionList& operator=(const BfVersionList&) = delete;

    // The document the list belongs to (not owned); set by the document's
    // constructor.
    void setDocument(BfDocument* document) { m_document = document; }
    BfDocument* document() const { return m_document; }

    // The version whose development parameters the document's image carries
    // and edits; 0 until a RAW file was read. Every command records it when
    // it is made, so that the history can tell which version a change
    // belongs to.
    int32_t appliedVersionId() const { return m_appliedVersionId; }
    void setAppliedVersionId(int32_t id) { m_appliedVersionId = id; }

private:
    BfDocument* m_document = nullptr;
    int32_t m_appliedVersionId = 0;
};
