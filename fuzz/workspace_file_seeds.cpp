// Writes the seed corpus of workspace_file_fuzz into the folder given as the
// argument: workspaces as pellora writes them (no pane, one, four; items with
// every field set, naming the fuzz process's own files through "/@/") and
// the damaged and hostile forms its reader and the open must bear.

#include <climits>
#include <vector>

#include "FuzzSeeds.h"
#include "pellora/workspace/PlWorkspaceFormat.h"

namespace {

using pellora::PlWorkspaceHeaderData;
using pellora::PlWorkspaceItemData;
using pellora::PlWorkspacePaneData;
using Bytes = std::vector<uint8_t>;

void append(Bytes& out, const Bytes& part)
{
    out.insert(out.end(), part.begin(), part.end());
}

void setI32(Bytes& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// The files the fuzz process writes beside its input.
const char16_t* const kFiles[] = {u"/@/a.JPG", u"/@/b.QM2", u"/@/c.VZK", u"/@/d.QMT"};

Bytes workspace(int32_t rows, int32_t columns, int32_t items)
{
    PlWorkspaceHeaderData header;
    header.screenMode = 2;
    header.frameLeft = 40;
    header.frameTop = 60;
    header.frameRight = 1064;
    header.frameBottom = 828;
    header.thumbnailWidth = 200;
    header.findKey = -1;
    header.paneRows = rows;
    header.paneColumns = columns;
    header.fit = true;
    header.zoom = 1.0;
    Bytes out = pellora::plwEncodeHeader(header);
    for (int32_t i = 0; i < rows * columns; ++i)
        append(out, pellora::plwEncodePane(PlWorkspacePaneData{uint32_t(i + 1), i == 0 ? -1 : i}));
    append(out, pellora::plwEncodeItemCount(uint64_t(items)));
    for (int32_t i = 0; i < items; ++i) {
        PlWorkspaceItemData item;
        item.id = i + 1;
        item.path = kFiles[i % 4];
        item.fileType = i % 4 == 0 ? 0x10000101 : i % 4 == 1 ? 0x10010402 : i % 4 == 2 ? 0x10030401 : 0x10010401;
        item.modificationTime = 1700000000;
        item.rating = i % 5;
        item.cameraMake = u"Maker";
        item.cameraModel = u"Model";
        item.tags[pellora::kPlwTagIsoSpeed] = 100;
        Bytes record;
        pellora::plwEncodeItem(item, record);
        append(out, record);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        seeds.Write("empty.PLW", workspace(0, 0, 0));
        seeds.Write("one-pane.PLW", workspace(1, 1, 1));
        seeds.Write("four-panes.PLW", workspace(2, 2, 4));
        Bytes cut = workspace(1, 1, 2);
        cut.resize(cut.size() - 3000);
        seeds.Write("cut.PLW", cut);
        Bytes extra = workspace(1, 1, 2);
        extra.resize(extra.size() + 17);
        seeds.Write("extra-bytes.PLW", extra);
        Bytes huge = workspace(0, 0, 1);
        setI32(huge, 80, 0x7FFFFFFF);
        seeds.Write("count-beyond.PLW", huge);
        // Ids and rectangles at the ends of their ranges.
        Bytes ids = workspace(2, 1, 2);
        const size_t firstItem = 80 + 2 * 28 + 8;
        setI32(ids, firstItem, INT32_MAX);
        setI32(ids, firstItem + 4032, INT32_MIN);
        setI32(ids, 80, -1);                // a pane naming item 0xFFFFFFFF
        ids[80 + 28 + 4] = 0x7F;            // and one showing version 127
        seeds.Write("ids-at-the-ends.PLW", ids);
        Bytes far = workspace(1, 1, 1);
        setI32(far, 8, INT32_MAX - 900);
        setI32(far, 12, INT32_MAX - 700);
        setI32(far, 16, INT32_MAX);
        setI32(far, 20, INT32_MAX);
        seeds.Write("window-at-the-end.PLW", far);
        Bytes spanning = workspace(1, 1, 1);
        setI32(spanning, 8, INT32_MIN);
        setI32(spanning, 12, INT32_MIN);
        setI32(spanning, 16, INT32_MAX);
        setI32(spanning, 20, INT32_MAX);
        seeds.Write("window-spanning.PLW", spanning);
    });
}
