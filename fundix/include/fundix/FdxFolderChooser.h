#pragma once
// Folder selection for an installer: a directory chooser whose OK button
// is enabled only for folders that pass the tests the option bits ask for,
// and which lets the user type a folder that does not exist yet.
//
// Option bits (a set bit allows, a clear bit adds the test):
//   0x0001 -            (no meaning here)
//   0x0002 removable drives and USB or IEEE 1394 disks are refused
//   0x0004 network mounts (NFS, CIFS/SMB, FUSE) are refused
//   0x0008 "/" and mount points are refused
//   0x0010 hidden folders (a component beginning with a dot) are refused
//   0x0020 the system's own folder is refused (none exists here)
//   0x0040 folders the user cannot write to are refused
//   0x0080 folders under the user folders' parent are refused, except,
//          while 0x0100 is set, the temporary folder when it lies there
//          outside every XDG user folder
//   0x0100 the same test without the exception
//   0x0200 a camera's built-in memory is refused
//   0x0400 the program folders ("/usr", "/opt") are refused
//   0x0800 no new-folder button
//   0x1000 folders owned by another user are refused
//   0x2000 a name box (clear: none)
// "Inside" compares whole path components: a refused "/opt/vize" refuses
// "/opt/vize" and "/opt/vize/Foo", not "/opt/vize2".
//
// The dialog is shown only while the process runs a QApplication; without
// one run answers cancelled. A chooser is used by one thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/XpString.h"

class QWidget;

// The folders the tests compare with; the system's unless a test sets its own.
struct FdxPlaces {
    XpString profilesParent;              // the parent of the user's home folder
    XpString temporary;                   // the temporary folder
    std::vector<XpString> userFolders;    // documents, pictures, videos, music, desktop
    std::vector<XpString> programFolders; // "/usr", "/opt"

    static FdxPlaces system();
};

// Whether path is folder or lies inside it (whole components).
bool fdxIsInside(const XpString& path, const XpString& folder);
// The characters a returned path may not hold: * ? < > | " and backslash.
bool fdxHasRefusedCharacter(const XpString& path);

class FolderChooser {
public:
    static constexpr uint32_t kAllowAll = 0x3FFF;

    explicit FolderChooser(QWidget* owner = nullptr);
    virtual ~FolderChooser();
    FolderChooser(const FolderChooser&) = delete;
    FolderChooser& operator=(const FolderChooser&) = delete;

    void setCaption(const XpString& caption) { m_caption = caption; }
    void setTitle(const XpString& title) { m_title = title; }
    void setInitialFolder(const XpString& folder) { m_initialFolder = folder; }
    void setOptions(uint32_t options) { m_options = options; }
    uint32_t options() const { return m_options; }
    void setRefusedFolders(const std::vector<XpString>& folders) { m_refused = folders; }
    void setPlaces(const FdxPlaces& places) { m_places = places; }

    // Shows the dialog: 1 with a path chosen or typed, 2 when cancelled (or
    // when no QApplication runs).
    int32_t run();
    XpString getPath() const { return m_path; }
    bool wasTyped() const { return m_typed; }

    // An existing folder that passes every test the options ask for.
    virtual bool isAcceptable(const XpString& path) const;

    // With a handler, a typed folder that does not exist is refused: the
    // handler is told (and warns), and the dialog stays open.
    void setTypedRefusal(std::function<void(const XpString& typed)> handler) { m_typedRefusal = std::move(handler); }
    const std::function<void(const XpString&)>& typedRefusal() const { return m_typedRefusal; }

    // Called with the dialog once it is shown (tests drive it from here).
    void setShownHandler(void (*handler)(QWidget* dialog, void* context), void* context)
    {
        m_shown = handler;
        m_shownContext = context;
    }

private:
    QWidget* m_owner;
    XpString m_caption;
    XpString m_title;
    XpString m_initialFolder;
    XpString m_path;
    bool m_typed = false;
    uint32_t m_options = kAllowAll;
    std::vector<XpString> m_refused;
    FdxPlaces m_places;
    std::function<void(const XpString&)> m_typedRefusal;
    void (*m_shown)(QWidget*, void*) = nullptr;
    void* m_shownContext = nullptr;
};
