/*
 * Routes messages to a process-wide host and short notices to a process-wide board, both held as
 * atomic raw pointers. They are not owned here, so each must stay alive while registered. Without
 * a host, showing returns 0 and telling does nothing.
 */
#include "pellora/common/PlMessageBoxHost.h"

#include <atomic>

namespace pellora {

namespace {
std::atomic<PlMessageBoxHost*> g_host{nullptr};
std::atomic<PlNoticeBoard*> g_board{nullptr};
}

PlMessageBoxHost* setPlMessageBoxHost(PlMessageBoxHost* host)
{
    // Returns the previous host, so the caller can put it back later.
    return g_host.exchange(host, std::memory_order_acq_rel);
}

PlMessageBoxHost* getPlMessageBoxHost()
{
    return g_host.load(std::memory_order_acquire);
}

int32_t showPlMessageBox(int32_t type, const XpString& text)
{
    PlMessageBoxHost* host = getPlMessageBoxHost();
    return host ? host->show(type, text) : 0;
}

void tellPlMessage(int32_t type, const XpString& text)
{
    if (PlMessageBoxHost* host = getPlMessageBoxHost())
        host->tell(type, text);
}

PlNoticeBoard* setPlNoticeBoard(PlNoticeBoard* board)
{
    return g_board.exchange(board, std::memory_order_acq_rel);
}

void removePlNoticeBoard(PlNoticeBoard* board)
{
    // Clears the board only if it is still the registered one; a board set since then stays.
    g_board.compare_exchange_strong(board, nullptr, std::memory_order_acq_rel);
}

void sayPlNotice(int32_t type, const XpString& text)
{
    if (text.IsEmpty())
        return;
    if (PlNoticeBoard* board = g_board.load(std::memory_order_acquire))
        board->notice(text);
    else
        tellPlMessage(type, text);
}

} // namespace pellora
