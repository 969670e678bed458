/*
 * Lists a folder's entries in a map from the ASCII lower-cased name to the real name, so a path
 * component matches whatever its letter case. Listings are kept by the folder's identity. During a
 * load they go in the load's state, otherwise in this lookup's local_ list. A folder is read from
 * disk only when its listing is not found there, and g_listings counts those reads.
 */
#include "win32/folderlisting.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "win32/loadsession.h"

namespace win32 {
namespace {

std::atomic<unsigned long long> g_listings{0};

// Letter case as the system's "C" locale knows it: ASCII only.
std::string Folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

bool FolderKey(int folder, std::string* key) {
    FileIdentity id;
    if (!IdentifyFile(folder, &id)) return false;
    *key = KeyOf(id);
    return true;
}

std::shared_ptr<const FolderListing> ReadListing(int folder) {
    // A fresh descriptor, so closedir closes that one and leaves the caller's folder open.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return nullptr;
    }
    ++g_listings;
    auto listing = std::make_shared<FolderListing>();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto [it, added] = listing->byFolded.try_emplace(Folded(name), name);
        // Names that fold alike keep the smaller by byte order: of "Data" and "data", "Data" is
        // kept.
        if (!added && name < it->second) it->second = name;
    }
    ::closedir(dir);
    return listing;
}

}  // namespace

std::shared_ptr<const FolderListing> CaselessLookup::ListingOf(int folder) {
    std::string key;
    if (!FolderKey(folder, &key)) return nullptr;
    LoadState* load = CurrentLoad();
    if (load) {
        if (auto known = load->Recall<FolderListing>(key)) return known;
    } else {
        // Outside a load, listings stay in local_ for the lookup's life and are not read again.
        for (const auto& [seen, listing] : local_)
            if (seen == key) return listing;
    }
    auto listing = ReadListing(folder);
    if (!listing) return nullptr;
    if (load)
        load->Remember<FolderListing>(key, listing);
    else
        local_.emplace_back(std::move(key), listing);
    return listing;
}

std::string CaselessLookup::Find(int folder, const std::string& component) {
    const std::shared_ptr<const FolderListing> listing = ListingOf(folder);
    if (!listing) return {};
    // An empty string means no match, or no listing to look in.
    const auto it = listing->byFolded.find(Folded(component));
    return it == listing->byFolded.end() ? std::string() : it->second;
}

unsigned long long FolderListingsRead() { return g_listings.load(); }

}  // namespace win32
