// Preloaded into the real program by its out-of-memory test: the first operator new after
// SIGUSR1 fails, as an allocation in the middle of play would when memory runs out.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};

void Arm(int) { g_armed = true; }

const bool g_installed = [] {
    std::signal(SIGUSR1, Arm);
    return true;
}();

}  // namespace

void* operator new(std::size_t size) {
    if (g_armed.exchange(false)) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
