#pragma once
// The mount points of the machine as the running process sees them.

#include <cstddef>
#include <string>
#include <vector>

// Every mount point (UTF-8, absolute, escapes of the table decoded), in the
// order of the system's table; empty when the table cannot be read.
std::vector<std::string> xpMountPoints();

// Decodes one mount-point field of /proc/self/mountinfo (octal escapes such
// as "\040" for a blank).
std::string xpDecodeMountField(const std::string& field);

// The longest file name, in bytes, that the file system holding `folder`
// (UTF-8; the working folder when empty) takes; the system's general limit
// when the folder cannot be asked.
size_t xpLongestFileName(const std::string& folder);
