// The measured child when the system gives no process: the test that asked for it fails, and no
// other child of the test is waited for in its place.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "../../support/measured_child.h"

namespace {

// From here on this process makes no process and no thread: fork, vfork, clone and clone3 fail
// with EAGAIN, as they do at the user's process limit (which binds nobody running as root).
bool RefuseNewProcesses() {
    constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | EAGAIN;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
#ifdef __NR_clone3
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
#endif
#ifdef __NR_fork
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_vfork, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// What went wrong in the process that could not fork, one bit each.
enum Fault {
    kNoSeccomp = 1,
    kReported = 2,         // a report came from a child that never was
    kNoFailure = 4,        // the test was not failed
    kWrongError = 8,       // the failure did not carry fork's errno
    kBystanderReaped = 16  // the test's other child was waited for in place of the missing one
};

// Runs in a process of its own, since the refusal cannot be lifted: a child that has already
// ended (as an X server that died would have) waits unreaped while the measured child is asked for.
int MeasureWithoutFork() {
    const pid_t bystander = ::fork();
    if (bystander < 0) return kNoSeccomp;
    if (bystander == 0) ::_exit(7);
    siginfo_t ended{};
    ::waitid(P_PID, static_cast<id_t>(bystander), &ended, WEXITED | WNOWAIT);
    if (!RefuseNewProcesses()) return kNoSeccomp;

    testing::TestPartResultArray failures;
    measured::Child<int> child;
    {
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        child = measured::RunInChild<int>([] { return 1; });
    }
    int faults = 0;
    if (child.reported) faults |= kReported;
    if (failures.size() != 1 || !failures.GetTestPartResult(0).nonfatally_failed()) faults |= kNoFailure;
    if (child.startError != EAGAIN) faults |= kWrongError;
    int status = 0;
    if (::waitpid(bystander, &status, WNOHANG) != bystander || !WIFEXITED(status) || WEXITSTATUS(status) != 7)
        faults |= kBystanderReaped;
    return faults;
}

}  // namespace

TEST(MeasuredChild, AFailedForkFailsTheTestAndWaitsForNoOtherChild) {
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) ::_exit(MeasureWithoutFork());  // _exit: no leak check, whose tracer is a thread
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    if (WEXITSTATUS(status) == kNoSeccomp) GTEST_SKIP() << "this system lets no process refuse itself a fork";
    const int faults = WEXITSTATUS(status);
    EXPECT_FALSE(faults & kReported) << "a report came from a child that never was";
    EXPECT_FALSE(faults & kNoFailure) << "the test was not failed";
    EXPECT_FALSE(faults & kWrongError) << "the failure does not carry fork's error";
    EXPECT_FALSE(faults & kBystanderReaped) << "the test's other child was reaped in place of the missing one";
}
