// The system calls a program of the sandbox is refused: those that reach what no namespace
// covers (the uid's keyrings), that widen the kernel the program can touch (io_uring, bpf,
// userfaultfd, perf events, new user namespaces, tracing), and the administrator's calls. No
// C, C++, Python or Pascal program needs any of them; each fails with an errno (ENOSYS where
// that makes the C library fall back to an older call), so a program that tries one goes on.
#pragma once

#include <linux/filter.h>

#include <string>

namespace kit::sandbox {

// The filter as the kernel takes it, built on this process's first call (which allocates, so
// it is made before any fork) and kept for its later runs; null, with `why`, when it cannot be.
const struct sock_fprog* program_filter(std::string& why);

// Installs `filter` in the calling process for good: no allocation, so a child between vfork
// and exec may call it, after PR_SET_NO_NEW_PRIVS. False with errno when the kernel refuses.
bool apply_filter(const struct sock_fprog* filter);

// How many calls the filter refuses whatever their arguments (this libseccomp knowing them),
// for `kit doctor`; unshare and clone are refused besides, with CLONE_NEWUSER only.
int refused_calls();

}  // namespace kit::sandbox
