// Preloaded into the real program by its hostile-video test: a seccomp filter sends every request
// for an internet socket (IPv4 or IPv6, any type), from any library or thread, to a handler that
// refuses it and writes it to the file ABISALIA_SOCKET_LOG names. A socket that would have lived
// for a moment is seen as surely as one kept open. The log's first line says the watch is armed.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the socket watch knows the system call registers of x86-64 and AArch64 only"
#endif

int g_log = -1;

// Only calls that are safe in a signal handler.
void Write(const char* text) {
    if (g_log >= 0 && ::write(g_log, text, strlen(text)) < 0) {
    }
}

void WriteNumber(long value) {
    char digits[24];
    char* p = digits + sizeof digits;
    *--p = '\0';
    const bool negative = value < 0;
    unsigned long u = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do *--p = static_cast<char>('0' + u % 10);
    while (u /= 10);
    if (negative) *--p = '-';
    Write(p);
}

void Refuse(int, siginfo_t*, void* context) {
    const int saved = errno;
    auto& mc = static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    const long domain = mc.gregs[REG_RDI], type = mc.gregs[REG_RSI];
    mc.gregs[REG_RAX] = -EACCES;
#else
    const long domain = static_cast<long>(mc.regs[0]), type = static_cast<long>(mc.regs[1]);
    mc.regs[0] = static_cast<unsigned long>(-EACCES);
#endif
    Write("socket refused: domain ");
    WriteNumber(domain);
    Write(" type ");
    WriteNumber(type & 0xF);
    Write("\n");
    errno = saved;
}

__attribute__((constructor)) void Arm() {
    const char* path = ::getenv("ABISALIA_SOCKET_LOG");
    if (!path) return;
    g_log = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct sigaction action {};
    action.sa_sigaction = Refuse;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // socket(domain, ...) with domain AF_INET or AF_INET6 traps; a call of another ABI ends the
    // process, as its numbers mean other calls.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (::sigaction(SIGSYS, &action, nullptr) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
        Write("not armed: errno ");
        WriteNumber(errno);
        Write("\n");
        return;
    }
    Write("armed ");
    Write(program_invocation_name);
    Write("\n");
}

}  // namespace
