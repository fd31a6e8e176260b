#pragma once
// A child process whose standard input, output and error are pipes held by
// the parent, so that the parent can feed the child and read what it
// reports while it runs. The external RAW converter is driven this way.
//
// The parent keeps only its own ends of the two pipes: once the child (and
// everything it started) has ended, ReadOutput reports the end of the
// output instead of waiting for more, and WriteInput fails instead of
// blocking. Writing to a child that has gone never raises SIGPIPE.
//
// An object is used by one thread at a time.

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

// Priority classes of XpProcess::Start, as nice values of the child: idle 19,
// below normal 10, normal 0, above normal -5, high -10 (raising needs the
// privilege to do so; without it the child keeps the parent's priority).
// Any other index leaves the child at the parent's priority.
inline constexpr int32_t XP_PROCESS_PRIORITY_IDLE = 0;
inline constexpr int32_t XP_PROCESS_PRIORITY_BELOW_NORMAL = 1;
inline constexpr int32_t XP_PROCESS_PRIORITY_NORMAL = 2;
inline constexpr int32_t XP_PROCESS_PRIORITY_ABOVE_NORMAL = 3;
inline constexpr int32_t XP_PROCESS_PRIORITY_HIGH = 4;

class XpProcess {
public:
    // No pipes, no child.
    XpProcess();
    // Closes the pipes. The child is neither waited for nor ended: it runs on
    // and is collected in the background when it ends.
    virtual ~XpProcess();

    XpProcess(const XpProcess&) = delete;
    XpProcess& operator=(const XpProcess&) = delete;

    // Starts program with the arguments, each handed to it as one word as it
    // is (blanks and quotes included); a program without '/' is searched in
    // PATH. The child runs with the parent's environment and current folder,
    // its standard input reading from the input pipe and its standard output
    // and error writing to the output pipe. Pipes of an earlier start are
    // closed first. 0, or the code of the failure with no pipe left open and
    // no child held (0x8105 for a program that does not exist, 0x8108 for
    // one that cannot be run).
    XpResult Start(const XpString& program, const std::vector<XpString>& arguments, int32_t priority);

    // Waits without limit for the child to end and stores its exit code (128
    // + the signal for a child ended by a signal) when exitCode is given;
    // then forgets the child. 0x8206 when no child is held.
    XpResult Wait(int32_t* exitCode);

    // One read from the output pipe of at most the low 32 bits of size bytes:
    // blocks until the child writes or the pipe ends. bytesRead (may be null)
    // receives the count. 0x8102 for a null buffer or when there is no pipe;
    // 0x8103 with 0 bytes once the output has ended (the child and every
    // process that shares its output have closed it).
    XpResult ReadOutput(void* buffer, uint64_t size, uint64_t* bytesRead);
    // The same for writing to the input pipe. A child that no longer reads
    // gives a failure code.
    XpResult WriteInput(const void* buffer, uint64_t size, uint64_t* bytesWritten);

    // Closes the input pipe: the child reads the end of its input.
    void CloseInput();
    // Closes every pipe held.
    void ClosePipes();

    // The child's process id; 0 when no child is held.
    pid_t GetProcessId() const { return m_processId; }

private:
    // Forgets the child without waiting for it.
    void ClearProcessInformation() { m_processId = 0; }

    int m_outputRead = -1;  // the parent's end of the child's output
    int m_outputWrite = -1; // the child's standard output and error (open only while starting)
    int m_inputWrite = -1;  // the parent's end of the child's input
    int m_inputRead = -1;   // the child's standard input (open only while starting)
    pid_t m_processId = 0;
};

// XpFileOperation::RunProgram, started in workingFolder (the caller's
// current folder when empty); a relative program path is taken from the
// caller's current folder. A folder that cannot be entered answers 0x8000
// like a program that cannot be started.
XpResult xpRunProgramIn(const XpString& program, const XpString& arguments, const XpString& workingFolder,
                        int32_t* exitCode, int32_t* processId);
