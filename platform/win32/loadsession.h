// One load of a level's files, from its first file to its last: what the loaders learn of a file
// (its parse, its refusal, where its name leads) holds for the rest of that load, whichever
// object or material names the file again.
//
// A level folder costs what its files are, not how often they are named: a mesh named by ten
// thousand rocks is read and parsed once, an image refused once is not decoded again, and the
// first refusal ends the load (the level is refused as a whole, so nothing after it is worth
// reading). A load is opened by a LoadSession on the stack; loaders find it with CurrentLoad().
// Outside a load every call stands alone, as before.
//
// Loads run on the thread that opened them; a load's state is that thread's alone.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace win32 {

// A file as it is on disk: the same identity means the same bytes, unless the file was written
// in place within the clock's resolution by someone who also set both times back.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of an open file or folder (AT_FDCWD: the current folder); false when it cannot say.
bool IdentifyFile(int fd, FileIdentity* out);
bool IdentifyFile(std::FILE* file, FileIdentity* out);

// What the current load knows. Loaders keep their own kind of result per key (a file's
// identity, a folder's, a name) and sums per owner (a device).
class LoadState {
public:
    // A result remembered under `key` by a loader of results of type T; null when none.
    template <class T> std::shared_ptr<const T> Recall(const std::string& key) const {
        const auto it = memo_.find({std::type_index(typeid(T)), key});
        return it == memo_.end() ? nullptr : std::static_pointer_cast<const T>(it->second);
    }
    template <class T> void Remember(const std::string& key, std::shared_ptr<const T> result) {
        memo_[{std::type_index(typeid(T)), key}] = std::move(result);
    }

    // A running sum the load keeps per owner and purpose (the mesh elements of one device).
    std::uint64_t& Tally(const void* owner, const char* purpose) { return tallies_[{owner, purpose}]; }

    // Set by the load's first refusal; the loaders then refuse at once and say nothing more.
    bool Stopped() const { return stopped_; }
    void Stop() { stopped_ = true; }

private:
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> memo_;
    std::map<std::pair<const void*, std::string>, std::uint64_t> tallies_;
    bool stopped_ = false;
};

// The key a file's identity is remembered under.
std::string KeyOf(const FileIdentity& id);

// Opens a load on this thread for the life of the object, or joins the one already open (the
// outermost ends it).
class LoadSession {
public:
    LoadSession();
    ~LoadSession();
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;

private:
    std::unique_ptr<LoadState> owned_;
};

// The load open on this thread; null outside one.
LoadState* CurrentLoad();

// A loader's refusal of a file that does not fit (too large, beyond a budget): counted, and the
// current load stops. The loader prints its own line first.
void NoteLoadRefusal();
// Refusals so far, on any thread: a caller that needs all of a set of files compares it before
// and after.
std::uint64_t LoadRefusals();

// True when loaders should refuse at once without a word: the current load has stopped, or the
// program was asked to end (RequestLoadsStop).
bool LoadStopped();
// From a signal handler: the program is ending, so no load goes on. Async-signal-safe.
void RequestLoadsStop();
bool LoadsStopRequested();

}  // namespace win32
