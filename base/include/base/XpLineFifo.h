#pragma once
// The reading end of a named pipe that carries requests a line each, for a
// program's event loop: the pipe is opened for reading and writing (so it
// never reads as ended before a writer comes, or between two writers) and
// without blocking; the loop watches Handle() and calls TakeLines when it
// can be read.
//
//   XpLineFifo fifo(path);
//   if (fifo.IsOpen()) watch(fifo.Handle());
//   for (const std::string& line : fifo.TakeLines()) ...

#include <string>
#include <vector>

class XpLineFifo {
public:
    explicit XpLineFifo(const char* path);
    ~XpLineFifo();
    XpLineFifo(const XpLineFifo&) = delete;
    XpLineFifo& operator=(const XpLineFifo&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor to watch for reading; -1 when not open.
    int Handle() const { return m_fd; }
    // Everything written so far, as the whole lines it completes (without
    // their line ends); a partial line waits for the rest.
    std::vector<std::string> TakeLines();

private:
    int m_fd = -1;
    std::string m_pending;
};
