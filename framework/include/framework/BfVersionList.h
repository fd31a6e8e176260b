#pragma once
// The versions of development settings of a RAW document.

#include <cstdint>

class BfVersionList {
public:
    BfVersionList() = default;
    virtual ~BfVersionList() = default;
    BfVersionList(const BfVersionList&) = delete;
    BfVersionList& operator=(const BfVersionList&) = delete;

    // The version whose development parameters the document's image carries
    // and edits; 0 until a RAW file was read. Every command records it when
    // it is made, so that the history can tell which version a change
    // belongs to.
    int32_t appliedVersionId() const { return m_appliedVersionId; }
    void setAppliedVersionId(int32_t id) { m_appliedVersionId = id; }

private:
    int32_t m_appliedVersionId = 0;
};
