/*
 * Answers volume queries from a list the test fills, so volumes can appear, vanish or fall silent
 * without a real mount. Queries find their volume by its root path, and one mutex guards the list,
 * the call counter and the device tree's path, so a test may change them while other threads ask.
 */
#pragma once
// A mount table of the test's own making, installed in place of the
// system's for the life of an XpScopedMountTable.

#include <mutex>
#include <string>
#include <vector>

#include "base/XpVolume.h"
#include "platform/XpStorageDevice.h"

class XpFakeMountTable final : public IXpMountTableProvider {
public:
    // GetMounts lists a volume even when answers is false; just the queries for information and
    // space then fail.
    struct Volume {
        XpMountEntry entry;
        XpVolumeInformation information;
        XpVolumeSpace space;
        bool answers = true; // whether the volume can be asked about itself
    };

    // A volume mounted at mountPoint (UTF-8; a final '/' is added).
    static Volume Make(std::string mountPoint, int32_t driveType, uint32_t serial, const char16_t* fileSystem = u"FAT32",
                       uint32_t partition = 0)
    {
        if (!mountPoint.ends_with('/'))
            mountPoint.push_back('/');
        Volume volume;
        volume.entry.root = XpString::FromUtf8(mountPoint);
        volume.entry.device = "/dev/fake";
        volume.entry.fileSystem = "fake";
        // The device number keeps its default; a test that looks up storage devices has to set it
        // in the entry.
        volume.entry.driveType = driveType;
        volume.information.serialNumber = serial;
        volume.information.partitionNumber = partition;
        volume.information.fileSystemName = fileSystem;
        // Total, free and available differ (1000, 400 and 300 clusters), so a mix-up between them
        // shows.
        volume.space.totalBytes = 1000 * 4096;
        volume.space.freeBytes = 400 * 4096;
        volume.space.availableBytes = 300 * 4096;
        volume.space.clusterSize = 4096;
        return volume;
    }

    void Set(std::vector<Volume> volumes)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_volumes = std::move(volumes);
    }
    void Add(Volume volume)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_volumes.push_back(std::move(volume));
    }
    // Compares the whole root, with the '/' that Make adds: "/mnt/card/" is found, "/mnt/card" is
    // not. An unknown root changes nothing.
    void Remove(const XpString& root)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::erase_if(m_volumes, [&](const Volume& v) { return v.entry.root == root; });
    }
    // Storage devices are looked up in this device tree (see
    // fixtures/FakeSysfs.h) by the entries' device numbers; without one no
    // device can be told.
    void SetSysfsRoot(std::string root)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sysfsRoot = std::move(root);
    }
    // Counts calls of GetMounts alone, which shows whether a caller asked again or used what it
    // had.
    int GetMountsCalls() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }

    std::vector<XpMountEntry> GetMounts() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_calls;
        std::vector<XpMountEntry> mounts;
        for (const Volume& volume : m_volumes)
            mounts.push_back(volume.entry);
        return mounts;
    }
    bool GetVolumeInformation(const XpMountEntry& mount, XpVolumeInformation* information) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const Volume* volume = Find(mount.root);
        if (!volume || !volume->answers)
            return false;
        *information = volume->information;
        return true;
    }
    bool GetSpace(const XpMountEntry& mount, XpVolumeSpace* space) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const Volume* volume = Find(mount.root);
        if (!volume || !volume->answers)
            return false;
        *space = volume->space;
        return true;
    }

    // The path is copied and the lock released before the lookup, since a call back into this
    // object would deadlock on the non-recursive mutex.
    XpResult GetStorageDevice(const XpMountEntry& mount, XpStorageDeviceIds* ids) override
    {
        std::string root;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            root = m_sysfsRoot;
        }
        if (root.empty())
            return IXpMountTableProvider::GetStorageDevice(mount, ids);
        return xpQueryStorageDevice(mount.deviceNumber, ids, root);
    }

private:
    // The caller must hold m_lock, and the pointer is good only that long, as Set, Add and Remove
    // may move the elements.
    const Volume* Find(const XpString& root) const
    {
        for (const Volume& volume : m_volumes) {
            if (volume.entry.root == root)
                return &volume;
        }
        return nullptr;
    }

    mutable std::mutex m_lock;
    std::vector<Volume> m_volumes;
    int m_calls = 0;
    std::string m_sysfsRoot;
};

// Scopes may nest if they end in reverse order, each putting back the provider it replaced.
// Copying is barred because a second destructor would restore it again.
class XpScopedMountTable {
public:
    explicit XpScopedMountTable(const XpSharedPtr<XpFakeMountTable>& table)
        : m_previous(xpSetMountTableProvider(XpSharedPtr<IXpMountTableProvider>(table)))
    {
    }
    ~XpScopedMountTable() { xpSetMountTableProvider(m_previous); }
    XpScopedMountTable(const XpScopedMountTable&) = delete;
    XpScopedMountTable& operator=(const XpScopedMountTable&) = delete;

private:
    XpSharedPtr<IXpMountTableProvider> m_previous;
};
