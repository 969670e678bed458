// What each name gave within one load: its open file, or why it gave none. The media lookup tests
// a name and its loader then opens it again; both answers come from one walk and one open.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "win32/fd.h"

namespace win32 {

// A test of existence never reads what it opens; a read does.
enum class NameUse { kTest, kRead };

class NameMemo {
public:
    // The current load's memo (made on first use); null outside a load.
    static NameMemo* OfCurrentLoad();
    // A file written may be one a name gave: the current load forgets every name.
    static void ForgetInCurrentLoad();

    // A descriptor for a name met before in this load, read from its start; -1 (errno and
    // `*outside` as the first time) when it gave none; nothing when the name must be walked.
    std::optional<int> Reuse(const std::string& key, NameUse use, bool* outside);
    // Takes what the walk gave (`fd`, or -1 with `error`) and returns what to hand out.
    int Keep(const std::string& key, int fd, int error, bool outside, NameUse use);

private:
    struct Outcome {
        Fd file;        // held open for the next open of the name
        int error = 0;  // when it gave none
        bool outside = false;
        bool readerHolds = false;  // a reader shares the held file's offset
    };
    std::map<std::string, Outcome> names_;
    std::deque<std::string> held_;  // names holding a file, oldest first
};

}  // namespace win32
