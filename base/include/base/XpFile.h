#pragma once
// The disk file of the system: a byte stream over one open file of the
// operating system, with 64-bit sizes and positions, access-pattern hints,
// and time stamps that can be set while the file is open and are written
// when it closes.
//
// Reads and writes go straight to the system without buffering of their own;
// callers read and write in large blocks or whole structures. The path
// crosses to the system as UTF-8.

#include <cstdint>
#include <memory>

#include "base/XpAbstractFile.h"

struct XpFileIdentity;

class XpFile : public XpAbstractFile {
public:
    // Each constructor leaves the file closed, nothing kept, the host order
    // little-endian. The byte order stays 0 (not set) unless 1 or 2 is given.
    XpFile();
    explicit XpFile(const XpString& path);
    explicit XpFile(int32_t order);
    XpFile(const XpString& path, int32_t order);
    // Closes the file (its result ignored).
    ~XpFile() override;

    XpFile(const XpFile&) = delete;
    XpFile& operator=(const XpFile&) = delete;

    // --- Queries ---------------------------------------------------------

    // The file name without folder and extension.
    XpString GetTitle() const override;
    // The size of the open file; when closed, of the file at the path; -1
    // when it cannot be found or is not a file.
    int64_t GetSize() const override;
    // The stamps of the path (open or closed); 0x8105 when it cannot be
    // examined. created is the birth time where the file system records
    // one, else the time of the last status change.
    XpResult GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    // Closed: written at once (ApplyTimes). Open: each given stamp is kept
    // and written after every successful Close; 0.
    XpResult SetTimes(const XpDateTime* created, const XpDateTime* modified,
                      const XpDateTime* accessed) override;
    // Attributes of the path; false when it does not exist.
    bool IsReadOnly() const override;
    bool IsHidden() const override;

    // --- Stream ----------------------------------------------------------

    // 0x8107 when open already (the open file stays as it is); 0x8102 for a
    // mode without read or write bit. A missing file: 0x8105 for reading
    // only, else created. Failures without a closer code: 0x8111 when the
    // mode writes, else 0x810D. The share word is advisory here.
    XpResult Open(int32_t mode, int32_t share) override;
    // 0x810E when not open. A failing close still forgets the file. Then
    // writes the kept stamps, whose failure becomes the result.
    XpResult Close() override;
    // 0x8102 for a null buffer or a count of 0, 0x8101 when not open. Fewer
    // bytes than asked (end of file): 0x8103, countRead telling how many.
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override;
    // Reads as Read does, but from `offset` (0x8102 when negative), leaving
    // the file position as it is: several threads may read parts of one
    // open file at once.
    XpResult ReadAt(int64_t offset, void* buffer, uint64_t count, uint64_t* countRead) const;
    // Checks as Read. Writes every byte or fails: a device that takes no
    // more gives 0x8109, countWritten telling how many were written.
    XpResult Write(const void* buffer, uint64_t count, uint64_t* countWritten) override;
    // Nothing to do without buffers of our own: 0.
    XpResult Flush() override;
    // 0x8101 when not open; an unknown origin counts from the start. A
    // position before the start or beyond the largest file position is
    // refused with 0x8102 and the position kept.
    XpResult Seek(int64_t offset, int32_t origin) override;
    // -1 when not open.
    int64_t Tell() const override;
    // 0x8101 when not open. The file is cut or zero-extended to length; a
    // position beyond length moves to length, else it stays.
    XpResult SetLength(uint64_t length) override;

    // --- Path and stamps -------------------------------------------------

    // SetFilePath (path), then Open (mode, share).
    virtual XpResult OpenPath(const XpString& path, int32_t mode, int32_t share);
    // Closes the file (result ignored), then stores the path; 0.
    virtual XpResult SetFilePath(const XpString& path);
    virtual XpString GetFilePath() const;
    // Writes the given stamps to the file at the path at once. The creation
    // time cannot be set on this system and is passed over; the others are
    // set to whole seconds.
    virtual XpResult ApplyTimes(const XpDateTime* created, const XpDateTime* modified,
                                const XpDateTime* accessed);

    bool IsOpen() const { return m_fd >= 0; }
    // The identity of the open file, from its descriptor: the file it
    // opened, whatever its name leads to now. False when closed.
    bool GetIdentity(XpFileIdentity* identity) const;
    // The open mode of the last Open.
    int32_t GetOpenMode() const { return m_openMode; }

private:
    // Hands its own exclusively made descriptor to the stream.
    friend class XpFileReplacement;

    int m_fd = -1;
    int32_t m_openMode = 0;
    int64_t m_position = 0;
    std::unique_ptr<XpDateTime> m_keptCreated;
    std::unique_ptr<XpDateTime> m_keptModified;
    std::unique_ptr<XpDateTime> m_keptAccessed;
};
