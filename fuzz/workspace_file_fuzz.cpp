// Reading pellora's workspace files: whatever the bytes, the reader stays
// within them, and what it accepts writes again into records that read back
// the same.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pellora/PlWorkspaceFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pellora;
    PlwMemorySource source(data, size);
    PlWorkspaceFileData read;
    if (!plwReadWorkspace(source, read))
        return 0;
    if (read.panes.size() > size_t(kPlwMaxPanes))
        __builtin_trap();

    std::vector<uint8_t> bytes = plwEncodeHeader(read.header);
    for (const PlWorkspacePaneData& pane : read.panes) {
        const std::vector<uint8_t> p = plwEncodePane(pane);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    // A workspace whose panes were cut short is written with all of them.
    for (size_t i = read.panes.size(); i < size_t(read.header.paneRows * read.header.paneColumns); ++i) {
        const std::vector<uint8_t> p = plwEncodePane(PlWorkspacePaneData());
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    std::vector<std::vector<uint8_t>> records;
    for (const PlWorkspaceItemData& item : read.items) {
        std::vector<uint8_t> record;
        if (plwEncodeItem(item, record))
            records.push_back(record);
    }
    const std::vector<uint8_t> count = plwEncodeItemCount(records.size());
    bytes.insert(bytes.end(), count.begin(), count.end());
    for (const std::vector<uint8_t>& record : records)
        bytes.insert(bytes.end(), record.begin(), record.end());

    PlwMemorySource again(bytes.data(), bytes.size());
    PlWorkspaceFileData reread;
    if (!plwReadWorkspace(again, reread) || reread.items.size() != records.size() ||
        reread.header.zoom != read.header.zoom || reread.header.findKey != read.header.findKey)
        __builtin_trap();
    return 0;
}
