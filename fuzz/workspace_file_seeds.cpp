// Writes the seed corpus of workspace_file_fuzz into the folder given as the
// argument: workspaces as pellora writes them (no pane, one, four; items with
// every field set) and the damaged forms its reader must bear.

#include <vector>

#include "FuzzSeeds.h"
#include "pellora/PlWorkspaceFormat.h"

namespace {

using pellora::PlWorkspaceHeaderData;
using pellora::PlWorkspaceItemData;
using pellora::PlWorkspacePaneData;
using Bytes = std::vector<uint8_t>;

void append(Bytes& out, const Bytes& part)
{
    out.insert(out.end(), part.begin(), part.end());
}

Bytes workspace(int32_t rows, int32_t columns, int32_t items)
{
    PlWorkspaceHeaderData header;
    header.screenMode = 2;
    header.frameRight = 1024;
    header.frameBottom = 768;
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
        item.path = XpString(u"/home/user/Pictures/IMG_000") + XpString(std::u16string(1, char16_t(u'1' + i))) +
                    XpString(u".VZK");
        item.fileType = 0x10030401;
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
        seeds.Write("four-panes.PLW", workspace(2, 2, 3));
        Bytes cut = workspace(1, 1, 2);
        cut.resize(cut.size() - 3000);
        seeds.Write("cut.PLW", cut);
        Bytes huge = workspace(0, 0, 1);
        huge[80] = 0xFF;
        huge[81] = 0xFF;
        huge[82] = 0xFF;
        huge[83] = 0x7F;
        seeds.Write("count-beyond.PLW", huge);
    });
}
