#pragma once
// A read-only view of another stream that keeps blocks of it in memory.
//
// Readers that jump about a file and take a few bytes at each place (a tag
// directory's entries and values, scattered over the file) cost one system
// call per read on a disk file. Through this view, a read that lies wholly
// inside the stream is served from the block or two of the stream that hold
// it, read once; the other reads (past the end, larger than a block, a
// stream of unknown size) go to the stream itself, so that their results and
// codes are the stream's own.
//
// The view has no position of its own: Seek and Tell are the stream's, and a
// read served from the blocks moves the stream's position as the stream's own
// read would. The stream must stay open, and unwritten by anyone else, while
// the view is in use. Writing through the view is refused.

#include <cstdint>
#include <memory>

#include "base/XpAbstractFile.h"

class XpReadCache final : public XpAbstractFile {
public:
    static constexpr uint32_t kBlockSize = 32 * 1024;
    static constexpr int32_t kBlockCount = 8;

    // Takes the stream's size once; blocks are read when first needed.
    explicit XpReadCache(XpAbstractFile& source);
    ~XpReadCache() override;

    XpReadCache(const XpReadCache&) = delete;
    XpReadCache& operator=(const XpReadCache&) = delete;

    XpString GetTitle() const override;
    // The stream's size when the view was made.
    int64_t GetSize() const override;
    XpResult GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    bool IsReadOnly() const override { return true; }
    bool IsHidden() const override;

    // The view is open while its stream is: both do nothing and answer 0.
    XpResult Open(int32_t mode, int32_t share) override;
    XpResult Close() override;
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override;
    // Refused: 0x8108.
    XpResult Write(const void* buffer, uint64_t count, uint64_t* countWritten) override;
    XpResult Flush() override;
    XpResult SetLength(uint64_t length) override;
    XpResult Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() const override;

    // Reads of the stream itself so far (blocks filled and reads passed on).
    int64_t SourceReads() const { return m_sourceReads; }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        int64_t index = -1; // which block of the stream; -1 when empty
        uint64_t used = 0;  // for the choice of the block to refill
    };

    // The block holding the stream's block `index`, read when missing;
    // null when the stream did not give it whole.
    const uint8_t* BlockAt(int64_t index);
    XpResult PassOn(int64_t position, void* buffer, uint64_t count, uint64_t* countRead);

    XpAbstractFile& m_source;
    int64_t m_size;
    Block m_blocks[kBlockCount];
    uint64_t m_clock = 0;
    int64_t m_sourceReads = 0;
};
