#include "win32/quitsignals.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "win32/loadsession.h"

namespace win32 {
namespace {

// A signal handler reaches nothing but these: what each signal did before ours (SDL's handler),
// and ours, to put back.
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};
struct sigaction g_ours {};

void OnQuitSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    RequestLoadsStop();
    const struct sigaction& previous = signal == SIGINT ? g_previousInt : g_previousTerm;
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else
        previous.sa_handler(signal);
    // SDL's handler installs itself again; ours goes back on top of it.
    sigaction(signal, &g_ours, nullptr);
    errno = savedErrno;
}

void Chain(int signal, struct sigaction* previous) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) return;
    const bool handled =
        (current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (!handled) return;
    *previous = current;
    sigaction(signal, &g_ours, nullptr);
}

}  // namespace

void CatchQuitSignals() {
    // The event subsystem installs SDL's handlers; held to the end, it never takes them away.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "signals: cannot start SDL's events: %s\n", SDL_GetError());
        return;
    }
    g_ours.sa_sigaction = OnQuitSignal;
    g_ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&g_ours.sa_mask);
    Chain(SIGINT, &g_previousInt);
    Chain(SIGTERM, &g_previousTerm);
}

}  // namespace win32
