/*
 * Keeps the current load in a thread-local pointer that only the outermost LoadSession on a thread
 * sets and clears, so nested sessions on that thread share one LoadState. Refusals are counted
 * across the process but stop only the calling thread's load. A separate process-wide flag, set by
 * RequestLoadsStop, makes LoadStopped true on every thread at once.
 */
#include "win32/loadsession.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

namespace win32 {
namespace {

thread_local LoadState* t_current = nullptr;
std::atomic<std::uint64_t> g_refusals{0};
// Lock-free, so a signal handler may set it.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

bool IdentifyFile(int fd, FileIdentity* out) {
    struct stat st {};
    // AT_EMPTY_PATH: the descriptor itself, which may be AT_FDCWD or a folder opened O_PATH.
    if (::fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) return false;
    *out = FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size),
                        st.st_mtim.tv_sec,
                        st.st_mtim.tv_nsec,
                        st.st_ctim.tv_sec,
                        st.st_ctim.tv_nsec};
    return true;
}

bool IdentifyFile(std::FILE* file, FileIdentity* out) { return file && IdentifyFile(::fileno(file), out); }

// The key is the identity's own bytes, all seven fields in order, so equal identities give equal
// keys.
std::string KeyOf(const FileIdentity& id) { return std::string(reinterpret_cast<const char*>(&id), sizeof id); }

LoadSession::LoadSession() {
    // A session opened while another is open owns nothing and leaves the pointer alone, so only
    // the outermost session's destructor clears it.
    if (t_current) return;
    owned_ = std::make_unique<LoadState>();
    t_current = owned_.get();
}

LoadSession::~LoadSession() {
    if (owned_ && t_current == owned_.get()) t_current = nullptr;
}

LoadState* CurrentLoad() { return t_current; }

void NoteLoadRefusal() {
    ++g_refusals;
    if (t_current) t_current->Stop();
}

std::uint64_t LoadRefusals() { return g_refusals.load(); }

bool LoadStopped() { return g_stopRequested.load(std::memory_order_relaxed) || (t_current && t_current->Stopped()); }

void RequestLoadsStop() { g_stopRequested.store(true, std::memory_order_relaxed); }

bool LoadsStopRequested() { return g_stopRequested.load(std::memory_order_relaxed); }

}  // namespace win32
