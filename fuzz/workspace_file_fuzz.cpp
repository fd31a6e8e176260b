// pellora's workspace files, from the bytes to the window:
//
// - the reader stays within the bytes, and what it accepts writes again
//   into records that read back the same;
// - the input, written as a file, is opened as the program opens a workspace
//   (the workspace manager's open: the items go to the workspace accessor,
//   the header to the settings and the panes): the file is only read, never
//   written, whether it opens or is refused; opening leaves nothing to save;
// - the window takes its placement from the settings the file gave, on a
//   fixed set of screens: a window's size, within 32 bits, seen on a screen.
//
// Item paths beginning "/@/" in the input name files of this process's own
// folder (a JPEG and RAW files of each format, written at start), so that
// seeds reach items whose files exist; the rest of the name is kept.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "FuzzSeeds.h"
#include "FuzzTempFolder.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "browser/BbApplication.h"
#include "browser/BbCommand.h"
#include "browser/BbCore.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlWindowPlacement.h"
#include "pellora/workspace/PlWorkspaceFormat.h"
#include "pellora/workspace/WorkspaceManager.h"

using namespace pellora;

namespace {

std::string g_folder;
std::string g_input;
XpSharedPtr<WorkspaceManager> g_manager;

// Two screens side by side, the primary one with a panel at its top.
const std::vector<UiMonitor> kScreens = {
    {XpRect(0, 0, 1920, 1080), XpRect(0, 32, 1920, 1080), true},
    {XpRect(1920, -200, 3200, 824), XpRect(1920, -200, 3200, 824), false},
};

// A file of this process's folder.
bool writeFile(const std::string& name, const void* data, size_t size)
{
    return xpfuzz::WriteSeed(g_folder, name, data, size);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(in);
    }
    return bytes;
}

bool copyFile(const char* from, const std::string& to)
{
    const std::vector<uint8_t> bytes = readFile(from);
    return !bytes.empty() && writeFile(to, bytes.data(), bytes.size());
}

// Item paths beginning "/@/" are put in this process's folder, where the
// record holds them (a path too long for its field is left as it is).
void placeItemPaths(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kPlwHeaderSize)
        return;
    auto i32 = [&](size_t at) {
        return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                       uint32_t(bytes[at + 3]) << 24);
    };
    const int32_t rows = i32(48);
    const int32_t columns = i32(52);
    if (rows < 0 || columns < 0 || rows > kPlwMaxPanes || columns > kPlwMaxPanes)
        return;
    const std::u16string folder = XpString::FromUtf8(g_folder).GetString();
    for (size_t record = kPlwHeaderSize + size_t(rows * columns) * kPlwPaneRecordSize + kPlwItemCountSize;
         record + 4 + 6 <= bytes.size(); record += kPlwItemRecordSize) {
        uint8_t* field = bytes.data() + record + 4;
        if (std::memcmp(field, "/\0@\0/\0", 6) != 0)
            continue;
        const size_t fieldEnd = std::min(bytes.size(), record + 4 + size_t(kPlwMaxPathUnits + 1) * 2);
        std::u16string name;
        for (uint8_t* at = field + 4; at + 1 < bytes.data() + fieldEnd; at += 2) {
            const char16_t unit = char16_t(at[0] | at[1] << 8);
            if (unit == 0)
                break;
            name.push_back(unit);
        }
        const std::u16string path = folder + name;
        if ((path.size() + 1) * 2 > fieldEnd - (record + 4))
            continue;
        for (size_t i = 0; i <= path.size(); ++i) {
            const char16_t unit = i < path.size() ? path[i] : 0;
            field[2 * i] = uint8_t(unit);
            field[2 * i + 1] = uint8_t(unit >> 8);
        }
    }
}

// The decoder on its own: what it accepts writes again into records that
// read back the same.
void readAndWriteAgain(const uint8_t* data, size_t size)
{
    PlwMemorySource source(data, size);
    PlWorkspaceFileData read;
    if (!plwReadWorkspace(source, read)) {
        if (read.error == PlwReadError::None || !read.items.empty() || !read.panes.empty())
            __builtin_trap();
        return;
    }
    const PlWorkspaceHeaderData& h = read.header;
    const bool noWindow = h.frameLeft == 0 && h.frameTop == 0 && h.frameRight == 0 && h.frameBottom == 0;
    if (read.panes.size() != size_t(h.paneRows * h.paneColumns) || read.panes.size() > size_t(kPlwMaxPanes) ||
        !(noWindow || plwIsWindowRect(h.frameLeft, h.frameTop, h.frameRight, h.frameBottom)))
        __builtin_trap();

    std::vector<uint8_t> bytes = plwEncodeHeader(read.header);
    for (const PlWorkspacePaneData& pane : read.panes) {
        const std::vector<uint8_t> p = plwEncodePane(pane);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    std::vector<std::vector<uint8_t>> records;
    for (const PlWorkspaceItemData& item : read.items) {
        std::vector<uint8_t> record;
        // Every path the reader takes fits its field again.
        if (!plwEncodeItem(item, record))
            __builtin_trap();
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
}

// The reads of the items the open queued (their files' information and
// tags), as the browser's worker runs them.
void runQueuedReads()
{
    browser::BbCore* core = browser::BbApplication::getInstanceCore();
    if (!core)
        return;
    while (std::unique_ptr<browser::BbCommand> command = core->getScheduler()->queue().pop())
        command->execute();
}

// The window placed for the settings' rectangle: a window's size within 32
// bits, at least a tenth of it on the screens.
void placeWindow(const XpRect& stored)
{
    const XpRect placed = plPlaceWindow(stored, kScreens, 800, 600);
    const int64_t width = int64_t(placed.right) - placed.left;
    const int64_t height = int64_t(placed.bottom) - placed.top;
    if (width < 800 || height < 600 || width > 1920 || height > 1048 || visibleFraction(kScreens, placed) < 0.1)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Before any thread starts: the folder's watcher is forked here.
    g_folder = vize_moriva::makeFuzzTempFolder("workspace_file_fuzz");
    xpInitProcess();
    if (g_folder.empty())
        return 0;
    g_input = g_folder + "/input.PLW";

    // The items' files: a JPEG and a RAW file of each format.
    xpfixtures::JpegRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    const std::vector<uint8_t> jpeg = xpfixtures::MakeJpeg(recipe);
    writeFile("a.JPG", jpeg.data(), jpeg.size());
    const struct {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
    } raws[] = {{xpfixtures::RawFormat::Qm2, 1, "b.QM2"},
                {xpfixtures::RawFormat::Vzk, 258, "c.VZK"},
                {xpfixtures::RawFormat::Qmt, 0, "d.QMT"}};
    for (const auto& raw : raws) {
        xpfixtures::RawFileOptions o;
        o.format = raw.format;
        o.modelCode = raw.model;
        o.width = 96;
        o.height = 64;
        o.keepDecoded = false;
        const std::vector<uint8_t> bytes = xpfixtures::WriteRawFile(o).bytes;
        writeFile(raw.name, bytes.data(), bytes.size());
    }

    // pellora's browser side with its tables, and a workspace manager with
    // its settings in the folder (never written).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session's runtime folder Qt makes one of its own in the
    // temporary folder, which would outlive the run: the process's folder
    // serves instead.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", g_folder.c_str());
    static int qtArgc = 1;
    static char* qtArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char*>("workspace_file_fuzz"), nullptr};
    new QApplication(qtArgc, qtArgv);
    copyFile(XP_FUZZ_PELLORA_RESOURCES "/Strings_PL.xml", "Strings_PL.xml");
    copyFile(XP_FUZZ_FRAMEWORK_RESOURCES "/Strings.xml", "Strings.xml");
    if (!createPlApplication(XpString::FromUtf8(g_folder)))
        return 0;
    // The reads the open queues run on this thread, input by input (below):
    // no backlog grows, and each input's coverage is its own.
    if (browser::BbCore* core = browser::BbApplication::getInstanceCore())
        core->getScheduler()->pause(true);
    g_manager = WorkspaceManager::createInstance(XpString::FromUtf8(g_folder + "/config.xml"));
    g_manager->getConfiguration().resetDefaults();
    // At the end, before the static objects the workspace still uses (run
    // first, having been registered after them), as the program ends.
    std::atexit([] {
        g_manager = XpSharedPtr<WorkspaceManager>();
        WorkspaceManager::destroyInstance();
        destroyPlApplication();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAndWriteAgain(data, size);
    if (!g_manager)
        return 0;

    std::vector<uint8_t> bytes(data, data + size);
    placeItemPaths(bytes);
    if (!writeFile("input.PLW", bytes.data(), bytes.size()))
        return 0;
    const XpString path = XpString::FromUtf8(g_input);
    LfConfiguration& settings = g_manager->getConfiguration();
    settings.windowRect() = XpRect(0, 0, 800, 600);

    const bool opened = g_manager->openWorkspace(path);
    runQueuedReads();
    PLWorkspace& workspace = g_manager->getWorkspace();
    // Opened or refused: the file is as it was, and nothing is to be saved.
    if (readFile(g_input) != bytes || g_manager->isModified())
        __builtin_trap();
    if (opened) {
        PlDatabaseAccessor* accessor = workspace.getDatabaseAccessor();
        // The panes' items as the manager looks them up.
        for (int32_t i = 0; i < workspace.getMagnifierInfo().getCount(); ++i)
            if (const XpSharedPtr<PLMagnifierWindowInfoData> pane = workspace.getMagnifierInfo().getAt(i))
                if (accessor)
                    accessor->findById(int32_t(pane->record.itemId));
        const int32_t panes = settings.viewMode().get();
        if (panes < 1 || panes > kPlwMaxPanes)
            __builtin_trap();
    } else if (workspace.hasOwnPath() || workspace.isFileHeld()) {
        // A file that did not open leaves the untitled workspace.
        __builtin_trap();
    }
    placeWindow(settings.windowRect().get());

    g_manager->newWorkspace();
    runQueuedReads();
    if (readFile(g_input) != bytes)
        __builtin_trap();
    return 0;
}
