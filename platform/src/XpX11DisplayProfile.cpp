// The display profiles that an X11 desktop publishes on its root windows,
// read through xcb with a connection of our own per question (the question
// is rare: when the configuration loads or a window moves to another
// display).

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/XpDesktopColor.h"

namespace {

// Profiles are a few hundred kilobytes; anything far larger is refused.
constexpr uint32_t kMaxProfileBytes = 64u << 20;

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

class Connection {
public:
    explicit Connection(const std::string& displayName)
        : m_connection(xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &m_screenNumber))
    {
    }
    ~Connection() { xcb_disconnect(m_connection); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return xcb_connection_has_error(m_connection) == 0; }
    xcb_connection_t* Get() const { return m_connection; }

    // The root window of the connection's default screen; XCB_NONE when it
    // is missing.
    xcb_window_t DefaultRoot() const
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
            if (i == m_screenNumber)
                return it.data->root;
        }
        return XCB_NONE;
    }

private:
    int m_screenNumber = 0;
    xcb_connection_t* m_connection;
};

// The index of the monitor that shows the centre of the window, among the
// monitors of its root window in the server's order; 0 when the window
// cannot be placed.
uint32_t monitorOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window)
{
    auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return 0;
    auto place = owned(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root, static_cast<int16_t>(geometry->width / 2),
                                     static_cast<int16_t>(geometry->height / 2)),
        nullptr));
    if (!place)
        return 0;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present)
        return 0;
    auto monitors = owned(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!monitors)
        return 0;
    uint32_t index = 0;
    for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it), ++index) {
        const xcb_randr_monitor_info_t& m = *it.data;
        const int32_t x = place->dst_x, y = place->dst_y;
        if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height)
            return index;
    }
    return 0;
}

class X11ProfileSource final : public XpDisplayProfileSource {
public:
    explicit X11ProfileSource(std::string displayName) : m_displayName(std::move(displayName)) {}

    bool ReadProfile(uint64_t window, std::vector<uint8_t>& profile) override
    {
        profile.clear();
        Connection connection(m_displayName);
        if (!connection.IsOpen())
            return false;
        xcb_connection_t* c = connection.Get();

        xcb_window_t root = connection.DefaultRoot();
        uint32_t monitor = 0;
        if (window != 0 && window <= UINT32_MAX) {
            // The window's own screen, which need not be the default one.
            const auto id = static_cast<xcb_window_t>(window);
            if (auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr))) {
                root = tree->root;
                monitor = monitorOf(c, root, id);
            }
        }
        if (root == XCB_NONE)
            return false;

        const std::string name = monitor == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(monitor);
        auto atom = owned(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE)
            return false;

        // First the size, then the whole value in one piece.
        auto head = owned(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        if (!head || head->format != 8 || head->bytes_after == 0 || head->bytes_after > kMaxProfileBytes)
            return false;
        const uint32_t size = head->bytes_after;
        auto whole = owned(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, head->type, 0, (size + 3) / 4), nullptr));
        if (!whole || whole->format != 8 || whole->bytes_after != 0)
            return false;
        const int length = xcb_get_property_value_length(whole.get());
        if (length <= 0 || static_cast<uint32_t>(length) != size)
            return false;
        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(whole.get()));
        profile.assign(bytes, bytes + length);
        return true;
    }

private:
    std::string m_displayName;
};

} // namespace

std::shared_ptr<XpDisplayProfileSource> xpCreateX11DisplayProfileSource(const std::string& displayName)
{
    return std::make_shared<X11ProfileSource>(displayName);
}
