#pragma once
// The desktop's colour settings: the ICC profile of the display, and the
// folders where the machine's colour profiles are installed.
//
// Paths are UTF-8. Everything here may be called from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers the path of the ICC profile of the display that shows a window (a
// native window id of the windowing system; 0 for the desktop itself, whose
// display is the primary one); empty when the desktop assigns none.
using XpDisplayProfileQuery = std::function<std::string(uint64_t window)>;

// Installs the query of the display profile (tests install their own). An
// empty query restores the built-in one, the desktop's: on X11, the profile
// that the desktop publishes for the display (see XpDisplayProfileSource),
// kept in the user's cache folder; on other windowing systems (Wayland) and
// without a display, none.
void xpSetDisplayProfileQuery(XpDisplayProfileQuery query);

// The display profile's path through the installed query; empty when none.
std::string xpDisplayProfilePath(uint64_t window = 0);

// Where the profile of a display comes from. An X11 desktop publishes it on
// the root window of the screen: the property "_ICC_PROFILE" holds the
// profile of the first monitor, "_ICC_PROFILE_<n>" that of monitor n (n from
// 1, in the X server's order of monitors); colour daemons keep them current.
class XpDisplayProfileSource {
public:
    virtual ~XpDisplayProfileSource();
    // The profile bytes of the display that shows the window (0: the
    // primary display); false when there are none.
    virtual bool ReadProfile(uint64_t window, std::vector<uint8_t>& profile) = 0;

protected:
    XpDisplayProfileSource() = default;
    XpDisplayProfileSource(const XpDisplayProfileSource&) = delete;
    XpDisplayProfileSource& operator=(const XpDisplayProfileSource&) = delete;
};

// The X server of displayName (empty: $DISPLAY), asked afresh each time;
// window ids are X window ids. A missing server answers no profile.
std::shared_ptr<XpDisplayProfileSource> xpCreateX11DisplayProfileSource(const std::string& displayName = {});

// A query that writes the source's profile into the folder as
// "display-<digest of its bytes>.icc" (written once per distinct profile,
// through a temporary file) and answers that path. Bytes that are no ICC
// profile, and a folder that cannot be written, answer empty.
XpDisplayProfileQuery xpMakeDisplayProfileQuery(std::shared_ptr<XpDisplayProfileSource> source, std::string folder);

// The folder of the built-in query: "vize/display-profiles" in the user's
// cache folder.
std::string xpDisplayProfileCacheFolder();

// The folders of installed colour profiles, in search order, each once:
// $XDG_DATA_HOME/icc (else ~/.local/share/icc), ~/.color/icc, color/icc in
// each folder of $XDG_DATA_DIRS (else /usr/local/share and /usr/share),
// /var/lib/color/icc and /var/lib/colord/icc. Relative entries of the
// variables are ignored; folders need not exist.
std::vector<std::string> xpColorProfileFolders();
