// The folders a name may lead into, held open: wherever they are moved, they are found again, and
// whether a file lies inside one is asked of the kernel at that moment, after the file is open.
#pragma once

#include <string>
#include <vector>

#include "win32/fd.h"

namespace win32 {

class RootSet {
public:
    // Folders that do not exist count for nothing.
    explicit RootSet(const std::vector<std::string>& folders);

    // True when what `fd` refers to (AT_FDCWD: the current folder) lies inside one of the folders,
    // or is one of them, now: its current path against theirs. False when either path cannot be
    // read (a file deeper than the system can name, no /proc).
    bool Holds(int fd) const;

private:
    std::vector<Fd> folders_;
};

}  // namespace win32
