// Where a Windows-style name leads on this system, found one component at a time from a held
// folder descriptor: the current folder for a relative name, the system's root for an absolute one.
#pragma once

namespace win32 {

class RootSet;

// Bounds of one name's walk, links included: more links than the system itself follows is a
// loop (ELOOP); more components than any real name has is refused (ENAMETOOLONG).
inline constexpr int kMaxNameLinks = 40;
inline constexpr int kMaxNameComponents = 256;

// Opens `name` with open(2) `flags`. '\' is a separator; a component that does not exist as
// written is the entry of its folder that matches it without regard to letter case (the first in
// name order when several do). Symbolic links and ".." are followed as the system follows them.
// Without O_CREAT only a regular file is opened, and the open never blocks.
// With `within`, the file must lie inside one of those folders when it is open (wherever the
// name or its links passed, and whatever was renamed meanwhile): otherwise it is closed, errno is
// EACCES and `*outside` is set. Returns the descriptor, or -1 with errno set.
int OpenName(const char* name, int flags, const RootSet* within, bool* outside);

// What names have cost so far in this process: walks begun and files opened by them.
struct NameWalkCounts {
    unsigned long long walks = 0, files = 0;
};
NameWalkCounts NameWalkTotals();

}  // namespace win32
