#pragma once
// Large blocks written page by page on every processor at once (an image's
// planes, a file read whole) fault their 4 KB pages in one by one, and the
// faults of several threads wait on each other in the kernel.
// xpPreferLargePages asks for 2 MB pages over the whole 2 MB steps inside
// the block, where the system leaves that choice to the program; the
// contents stay as they are. Blocks under 4 MB are left alone.

#include <cstddef>

void xpPreferLargePages(void* block, size_t bytes);
