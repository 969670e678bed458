// Entries of a folder looked up without regard to letter case. Reading a folder costs what the
// folder holds, so a folder is read once per load (once per name outside a load) and found again
// by its identity, whose change time moves when an entry comes or goes.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win32 {

// A folder's entries by their letters folded to lower case; of several that fold alike, the first
// in name order.
struct FolderListing {
    std::unordered_map<std::string, std::string> byFolded;
};

class CaselessLookup {
public:
    // The entry of `folder` (a descriptor, or AT_FDCWD) that equals `component` but for letter
    // case; empty when none.
    std::string Find(int folder, const std::string& component);

private:
    std::shared_ptr<const FolderListing> ListingOf(int folder);

    // Outside a load: the folders this one name has read.
    std::vector<std::pair<std::string, std::shared_ptr<const FolderListing>>> local_;
};

// Folders read whole so far in this process.
unsigned long long FolderListingsRead();

}  // namespace win32
