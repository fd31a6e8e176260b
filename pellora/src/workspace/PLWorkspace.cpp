#include "pellora/workspace/PLWorkspace.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "browser/BbContents.h"
#include "browser/BbContentsFlat.h"
#include "browser/XfApplication.h"
#include "pellora/common/PlWorkspaceName.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"

using browser::BbContents;

namespace pellora {

namespace {

// The workspace file as a source of bytes for the reader.
class FileSource final : public PlwByteSource {
public:
    explicit FileSource(XpFile& file) : m_file(file), m_size(file.GetSize()) {}
    size_t read(uint8_t* buffer, size_t count) override
    {
        uint64_t n = 0;
        m_file.Read(buffer, count, &n);
        return size_t(n);
    }
    int64_t remaining() const override
    {
        const int64_t position = m_file.Tell();
        return m_size < 0 || position < 0 ? -1 : std::max<int64_t>(m_size - position, 0);
    }

private:
    XpFile& m_file;
    int64_t m_size;
};

// 0, or the write's code (a short write counts as a full disk).
XpResult writeAll(XpFile& file, const std::vector<uint8_t>& bytes)
{
    uint64_t written = 0;
    const XpResult result = file.Write(bytes.data(), bytes.size(), &written);
    if (result != XP_OK)
        return result;
    return written == bytes.size() ? XP_OK : XP_E_FILE_DISK_FULL;
}

int64_t timeOf(const XpDateTime& date)
{
    return date.IsValid() ? date.ToTime64() : -1;
}

XpDateTime dateOf(int64_t time)
{
    XpDateTime date;
    if (time != -1)
        date.SetTime64(time);
    return date;
}

// The folder of a path (absolute, lexically normal) without its trailing
// separator; "" for the root, so that a place below it is folder + "/" +
// place.
std::string folderOf(const XpString& path)
{
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(path.ToUtf8(), error);
    if (error)
        return std::string();
    std::string folder = file.lexically_normal().parent_path().string();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

XpString folderName(const std::string& folder)
{
    return XpString::FromUtf8(folder.empty() ? std::string("/") : folder);
}

// Each folder above the item's file ("" for the root), deepest first, with
// the file's place below it ("/x.jpg", "/day/x.jpg", ...).
template <class F>
void forEachFolderAbove(const std::string& path, F visit)
{
    if (path.empty() || path[0] != '/')
        return;
    for (size_t slash = path.rfind('/'); slash != std::string::npos;
         slash = slash == 0 ? std::string::npos : path.rfind('/', slash - 1))
        if (!visit(path.substr(0, slash), path.substr(slash)))
            return;
}

bool isFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// For a workspace written before the folder it was saved in was recorded:
// the folder it was saved in as told by the items whose files are gone,
// the folder under which more than half of them are found beside the
// workspace where it is now (`here`), the deepest such folder when two find
// as many. Nothing when none is.
std::optional<std::string> guessedFolderOf(const std::vector<const PlWorkspaceItemData*>& gone, const std::string& here)
{
    struct Count {
        size_t under = 0;
        size_t found = 0;
    };
    std::map<std::string, Count> counts;
    for (const PlWorkspaceItemData* item : gone)
        forEachFolderAbove(item->path.ToUtf8(), [&](const std::string& folder, const std::string& place) {
            Count& count = counts[folder];
            ++count.under;
            if (isFile(here + place))
                ++count.found;
            return true;
        });
    std::optional<std::string> best;
    size_t bestFound = 0;
    for (const auto& [folder, count] : counts) {
        if (count.found * 2 <= count.under)
            continue;
        if (count.found > bestFound || (count.found == bestFound && best && folder.size() > best->size())) {
            best = folder;
            bestFound = count.found;
        }
    }
    return best;
}

// The folder that bears the mark among the folders above the items: the
// one the workspace was saved in, when its items lie below it.
std::optional<std::string> markedFolderOf(const std::vector<PlWorkspaceItemData>& items, uint64_t mark)
{
    std::set<std::string> seen;
    for (const PlWorkspaceItemData& item : items) {
        std::optional<std::string> found;
        forEachFolderAbove(item.path.ToUtf8(), [&](const std::string& folder, const std::string&) {
            if (!seen.insert(folder).second)
                return false;   // this folder and those above it were looked at
            if (plwFolderMark(folderName(folder)) == mark)
                found = folder;
            return !found;
        });
        if (found)
            return found;
    }
    return std::nullopt;
}

// The item's path below `from` taken at the same place below `to`.
XpString movedPath(const std::string& path, const std::string& from, const std::string& to)
{
    return XpString::FromUtf8(to + path.substr(from.size()));
}

bool isBelow(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

void PLWorkspace::placePictures(std::vector<PlWorkspaceItemData>& items, const XpString& workspacePath,
                                uint64_t savedFolderMark) const
{
    const std::string here = folderOf(workspacePath);
    if (savedFolderMark == 0) {
        // Written before the folder was recorded: the stored paths that
        // hold their files are taken as they are; only for those that do
        // not, the pictures beside the workspace under the same layout.
        std::vector<const PlWorkspaceItemData*> gone;
        for (const PlWorkspaceItemData& item : items)
            if (!isFile(item.path.ToUtf8()))
                gone.push_back(&item);
        const std::optional<std::string> saved = gone.empty() ? std::nullopt : guessedFolderOf(gone, here);
        if (!saved || *saved == here)
            return;
        for (PlWorkspaceItemData& item : items) {
            const std::string path = item.path.ToUtf8();
            if (isBelow(path, *saved) && !isFile(path) && isFile(here + path.substr(saved->size())))
                item.path = movedPath(path, *saved, here);
        }
        return;
    }

    // Where it was saved is where it is (by this name or another): the
    // stored paths are the pictures.
    if (plwFolderMark(folderName(here)) == savedFolderMark)
        return;
    const std::optional<std::string> saved = markedFolderOf(items, savedFolderMark);
    // No item below the folder it was saved in: its pictures are kept
    // apart from it, and stay where they are.
    if (!saved || sameFile(folderName(*saved).ToUtf8(), folderName(here).ToUtf8()))
        return;

    // Moved or copied: each item below the folder it was saved in is taken
    // beside the workspace when its file is there and not where it was; when
    // both are there, the user says which.
    std::vector<PlWorkspaceItemData*> both;
    for (PlWorkspaceItemData& item : items) {
        const std::string path = item.path.ToUtf8();
        if (!isBelow(path, *saved))
            continue;
        const std::string beside = here + path.substr(saved->size());
        if (!isFile(beside) || sameFile(path, beside))
            continue;
        if (isFile(path))
            both.push_back(&item);
        else
            item.path = movedPath(path, *saved, here);
    }
    if (both.empty() || !m_picturesQuestion || !m_picturesQuestion(folderName(*saved), folderName(here)))
        return;
    for (PlWorkspaceItemData* item : both)
        item->path = movedPath(item->path.ToUtf8(), *saved, here);
}

// --- Pane records ---------------------------------------------------------------

XpSharedPtr<PLMagnifierWindowInfoData> PLMagnifierWindowInfo::getAt(int32_t index) const
{
    if (index < 0 || index >= getCount())
        return XpSharedPtr<PLMagnifierWindowInfoData>();
    return m_records[size_t(index)];
}

void PLMagnifierWindowInfo::resize(int32_t rows, int32_t columns)
{
    m_records.clear();
    if (rows <= 0 || columns <= 0)
        return;
    const int32_t count = std::min(rows * columns, kPlwMaxPanes);
    for (int32_t i = 0; i < count; ++i)
        m_records.emplace_back(new PLMagnifierWindowInfoData());
}

void PLMagnifierWindowInfo::append(const PlWorkspacePaneData& record)
{
    m_records.emplace_back(new PLMagnifierWindowInfoData(record));
}

// --- Workspace --------------------------------------------------------------------

PLWorkspace::PLWorkspace()
{
    const XpString name = browser::getBrowserString(u"Strings/WSP/DefaultFileName");
    const XpString extension = browser::getBrowserString(u"Strings/WSP/Extension");
    if (!name.IsEmpty() && !extension.IsEmpty())
        plSetDefaultWorkspaceName(name + extension);
    clear();
}

PLWorkspace::~PLWorkspace()
{
    clear();
}

XpString PLWorkspace::getDefaultName()
{
    return plDefaultWorkspaceName();
}

bool PLWorkspace::hasOwnPath() const
{
    return !(m_path == plDefaultWorkspaceName());
}

PlDatabaseAccessor* PLWorkspace::getDatabaseAccessor() const
{
    PlApplication* application = PlApplication::getInstance();
    return application ? application->getDatabaseAccessor() : nullptr;
}

void PLWorkspace::clear()
{
    releaseFile();
    m_path = plDefaultWorkspaceName();
    m_header.clear();
    m_magnifierInfo.clear();
    m_unreachable.clear();
    if (PlDatabaseAccessor* accessor = getDatabaseAccessor())
        accessor->removeAll();
}

bool PLWorkspace::reset()
{
    clear();
    return true;
}

XpResult PLWorkspace::holdFile()
{
    if (m_heldFile.IsHeld())
        return XP_OK;
    return m_heldFile.Take(m_path);
}

bool PLWorkspace::save(const XpString& path, bool asCopy, const XpString& savedAs)
{
    m_unsaved.clear();
    m_saveFailure = XP_OK;
    if (path.IsEmpty())
        return false;
    m_header.savedFolderMark = plwFolderMark(folderName(folderOf(savedAs.IsEmpty() ? path : savedAs)));
    // A target that another workspace holds is not ours to replace.
    XpFileLock targetLock;
    const bool ownTarget = m_heldFile.IsHeld() && m_heldFile.Path() == path;
    if (!ownTarget && XpFileOperation::FileExists(path) && targetLock.Take(path) == XP_E_FILE_SHARING)
        return false;

    XpFileReplacement replacement;
    if (const XpResult begun = replacement.Begin(path, XpFileOperation::GetExtension(path)); begun != XP_OK) {
        m_saveFailure = begun;
        return false;
    }
    // Else the replacement is abandoned: the old file stays.
    if (!writeTo(replacement.File()))
        return false;
    if (const XpResult committed = replacement.Commit(); committed != XP_OK) {
        m_saveFailure = committed;
        return false;
    }
    targetLock.Release();

    if (!asCopy || ownTarget) {
        // The hold was on the file that was just replaced.
        releaseFile();
        if (!asCopy)
            m_path = path;
        holdFile();
    }
    return true;
}

bool PLWorkspace::writeTo(XpFile& file)
{
    PlDatabaseAccessor* accessor = getDatabaseAccessor();
    if (!accessor)
        return false;

    auto write = [this, &file](const std::vector<uint8_t>& bytes) {
        m_saveFailure = writeAll(file, bytes);
        return m_saveFailure == XP_OK;
    };
    PlWorkspaceHeaderData header = m_header;
    if (!write(plwEncodeHeader(header)))
        return false;
    const int32_t panes = header.paneRows > 0 && header.paneColumns > 0 ? header.paneRows * header.paneColumns : 0;
    for (int32_t i = 0; i < panes; ++i) {
        const XpSharedPtr<PLMagnifierWindowInfoData> record = m_magnifierInfo.getAt(i);
        if (!write(plwEncodePane(record ? record->record : PlWorkspacePaneData())))
            return false;
    }

    // The items by id, so that a workspace saved twice gives the same bytes.
    std::vector<PlWorkspaceItemData> items;
    {
        const XpSharedPtr<browser::BbDatabaseView> view = accessor->createFullView();
        view->lock();
        const XpSharedPtr<browser::BbDatabaseViewIterator> it = view->createIterator();
        while (it->hasNext())
            if (const XpSharedPtr<BbContents> contents = it->next())
                items.push_back(itemDataOf(*contents));
        view->unlock();
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const PlWorkspaceItemData& a, const PlWorkspaceItemData& b) { return a.id < b.id; });

    std::vector<std::vector<uint8_t>> records;
    records.reserve(items.size());
    for (const PlWorkspaceItemData& item : items) {
        std::vector<uint8_t> bytes;
        if (plwEncodeItem(item, bytes))
            records.push_back(std::move(bytes));
        else
            m_unsaved.push_back(item.path);
    }
    // Every item or none: a workspace saved without some of its items
    // would lose them at the next open.
    if (!m_unsaved.empty())
        return false;
    if (!write(plwEncodeItemCount(records.size())))
        return false;
    for (const std::vector<uint8_t>& bytes : records)
        if (!write(bytes))
            return false;
    return true;
}

bool PLWorkspace::load(const XpString& path)
{
    clear();
    m_path = path;
    m_readFailure = PlwReadFailure();
    // A save of a workspace into this folder that was killed left its hidden
    // temporary behind (one a running save holds stays); the temporaries of
    // other files are their programs' to sweep.
    xpSweepAbandonedTemporaries(XpFileOperation::GetFolder(path), XpFileOperation::GetExtension(path));
    if (!XpFileOperation::FileExists(path))
        return false;
    if (holdFile() != XP_OK)
        return false;

    PlWorkspaceFileData data;
    const bool read = readFile(path, data);
    PlDatabaseAccessor* accessor = getDatabaseAccessor();
    if (!read || !accessor) {
        clear();
        m_path = path;
        return false;
    }

    placePictures(data.items, path, data.header.savedFolderMark);
    static_cast<PlWorkspaceHeaderData&>(m_header) = data.header;
    for (const PlWorkspacePaneData& pane : data.panes)
        m_magnifierInfo.append(pane);
    // An item whose file cannot be reached now (a drive or card not
    // mounted, a folder renamed) is kept with what the workspace knows of
    // it: dropping it here would lose it, with its rating, at the next save.
    for (const PlWorkspaceItemData& item : data.items) {
        const bool reachable = XpFileOperation::FileExists(item.path);
        if (const XpSharedPtr<BbContents> contents = contentsOf(item))
            if (accessor->addItemFromWorkspace(item.path, contents) && !reachable)
                m_unreachable.push_back(item.path);
    }
    return true;
}

bool PLWorkspace::readFile(const XpString& path, PlWorkspaceFileData& data)
{
    XpFile file(path);
    if (file.Open(1, 0) != XP_OK)
        return false;
    FileSource source(file);
    const bool read = plwReadWorkspace(source, data);
    file.Close();
    m_readFailure = PlwReadFailure{data.error, data.listedItems, data.wholeItems};
    return read;
}

bool PLWorkspace::check(const XpString& path)
{
    m_readFailure = PlwReadFailure();
    if (!XpFileOperation::FileExists(path))
        return false;
    // Another holder keeps it from being opened; the one this workspace
    // holds (under this name, or under the one it had before its folder
    // moved) is let go as it is opened again.
    if (!m_heldFile.Holds(path)) {
        XpFileLock probe;
        if (probe.Take(path) != XP_OK)
            return false;
    }
    PlWorkspaceFileData data;
    return readFile(path, data) && getDatabaseAccessor();
}

PlWorkspaceItemData PLWorkspace::itemDataOf(const BbContents& contents)
{
    const BbContents::Facts facts = contents.getFacts();
    PlWorkspaceItemData item;
    item.id = contents.getId();
    item.path = facts.path;
    item.fileType = facts.fileType;
    item.fileSizeLow = uint32_t(uint64_t(facts.fileSize) & 0xFFFFFFFFu);
    item.modificationTime = timeOf(facts.modificationDate);
    item.creationTime = timeOf(facts.creationDate);
    item.rating = facts.rating;
    item.shootingTime = timeOf(facts.shootingDate);
    item.width = facts.width;
    item.height = facts.height;
    item.cameraMake = facts.cameraMake;
    item.cameraModel = facts.cameraModel;
    item.makerTextB027 = facts.makerTextB027;
    item.maxAperture = facts.maxAperture;
    item.focalLength = facts.focalLength;
    item.exposureNumerator = facts.exposureNumerator;
    item.exposureDenominator = facts.exposureDenominator;
    item.fNumber = facts.fNumber;
    item.exposureBias = facts.exposureBias;
    item.tags[kPlwTagExposureProgram] = facts.exposureProgram;
    item.tags[kPlwTagMeteringMode] = facts.block[0];
    item.tags[kPlwTagIsoSpeed] = facts.isoSpeed;
    item.tags[kPlwTagLightSource] = facts.block[1];
    item.tags[kPlwTagMakerB021] = facts.block[7];
    item.tags[kPlwTagWhiteBalance] = facts.block[2];
    item.tags[kPlwTagFlash] = facts.flash;
    item.tags[kPlwTagMakerB029] = facts.makerValueB029;
    item.tags[kPlwTagSaturation] = facts.block[5];
    item.tags[kPlwTagContrast] = facts.block[4];
    item.tags[kPlwTagSharpness] = facts.block[6];
    item.tags[kPlwTagColorSpace] = facts.colorSpace;
    item.tags[kPlwTagSceneCaptureType] = facts.block[3];
    item.makerFlagB026 = facts.block[9] != 0;
    item.makerValueB025 = facts.block[8];
    return item;
}

XpSharedPtr<BbContents> PLWorkspace::contentsOf(const PlWorkspaceItemData& item) const
{
    PlDatabaseAccessor* accessor = getDatabaseAccessor();
    XpSharedPtr<BbContents> contents =
        accessor ? accessor->createContents(item.path, item.id)
                 : XpSharedPtr<BbContents>(new BbContents(item.path, XpSharedPtr<BbContents>(), item.path));
    if (!contents)
        return contents;
    contents->setId(item.id);

    contents->setFileTypeAt(item.fileType, 0);
    // The file holds only the low 32 bits of the size: the file system
    // knows the whole of it. An item whose file cannot be reached keeps
    // what the workspace stored, so that its next save writes it unchanged.
    const int64_t size = XpFileOperation::FileExists(item.path) ? XpFile(item.path).GetSize() : -1;
    if (size >= 0)
        contents->setFileSize(uint32_t(uint64_t(size) & 0xFFFFFFFFu), uint32_t(uint64_t(size) >> 32));
    else
        contents->setFileSize(item.fileSizeLow, 0);
    contents->setModificationDate(dateOf(item.modificationTime));
    contents->setCreationDate(dateOf(item.creationTime));
    contents->setRating(item.rating);
    // The file does not say where the shooting date came from: a date that
    // is the file's creation stood in for a picture that tells none (the
    // item is read again from its file once it is listed).
    if (item.shootingTime == item.creationTime)
        contents->setDateTimeOriginalOfFile(dateOf(item.shootingTime));
    else
        contents->setDateTimeOriginal(dateOf(item.shootingTime));
    contents->setImageSize(item.width, item.height);
    contents->setCameraMake(item.cameraMake);
    contents->setCameraModel(item.cameraModel);
    contents->setMakerTextB027(item.makerTextB027);
    contents->setMaxAperture(item.maxAperture);
    contents->setFocalLength(item.focalLength);
    contents->setExposureTime(item.exposureNumerator, item.exposureDenominator);
    contents->setFNumber(item.fNumber);
    contents->setExposureBias(item.exposureBias);
    contents->setExposureProgram(item.tags[kPlwTagExposureProgram]);
    contents->setMeteringMode(item.tags[kPlwTagMeteringMode]);
    contents->setIsoSpeed(item.tags[kPlwTagIsoSpeed]);
    contents->setLightSource(item.tags[kPlwTagLightSource]);
    contents->setMakerValueB021(item.tags[kPlwTagMakerB021]);
    contents->setWhiteBalance(item.tags[kPlwTagWhiteBalance]);
    contents->setFlash(item.tags[kPlwTagFlash]);
    contents->setMakerValueB029(item.tags[kPlwTagMakerB029]);
    contents->setSaturation(item.tags[kPlwTagSaturation]);
    contents->setContrast(item.tags[kPlwTagContrast]);
    contents->setSharpness(item.tags[kPlwTagSharpness]);
    contents->setColorSpace(item.tags[kPlwTagColorSpace]);
    contents->setSceneCaptureType(item.tags[kPlwTagSceneCaptureType]);
    contents->setMakerValueB026(item.makerFlagB026 ? 1 : 0);
    contents->setMakerValueB025(item.makerValueB025);
    return contents;
}

} // namespace pellora
