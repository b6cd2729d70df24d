#include "sandbox/filter.h"

#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/fd.h"

namespace kit::sandbox {

namespace {

struct Refused {
  const char* name;
  int error;
};

// Everything else is allowed: the list names what is refused, so that a call the kit does not
// know (a new one, or a runtime's rare one) is never what breaks a contestant's run.
constexpr Refused refused[] = {
    // A uid's keyrings outlive its runs: answers could pass from one run to the next.
    {"add_key", EPERM}, {"request_key", EPERM}, {"keyctl", EPERM},
    // A kernel without io_uring answers ENOSYS, which libraries take for "use read and write".
    {"io_uring_setup", ENOSYS}, {"io_uring_enter", ENOSYS}, {"io_uring_register", ENOSYS},
    {"bpf", EPERM}, {"userfaultfd", EPERM}, {"perf_event_open", EPERM},
    // Another process's memory, or descriptors.
    {"ptrace", EPERM}, {"process_vm_readv", EPERM}, {"process_vm_writev", EPERM}, {"pidfd_getfd", EPERM},
    // clone3's flags sit in memory, where a filter cannot look: ENOSYS makes the C library use
    // clone, whose flags it can.
    {"clone3", ENOSYS}, {"setns", EPERM},
    // The administrator's calls, refused to the program's uid anyway: refused here too, should
    // a namespace of its own ever give it the capability.
    {"mount", EPERM}, {"umount2", EPERM}, {"pivot_root", EPERM}, {"chroot", EPERM}, {"move_mount", EPERM},
    {"open_tree", EPERM}, {"fsopen", EPERM}, {"fsconfig", EPERM}, {"fsmount", EPERM}, {"fspick", EPERM},
    {"mount_setattr", EPERM}, {"kexec_load", EPERM}, {"kexec_file_load", EPERM}, {"reboot", EPERM},
    {"init_module", EPERM}, {"finit_module", EPERM}, {"delete_module", EPERM}, {"swapon", EPERM},
    {"swapoff", EPERM}, {"acct", EPERM}, {"quotactl", EPERM}, {"syslog", EPERM}, {"open_by_handle_at", EPERM},
    {"fanotify_init", EPERM}, {"iopl", EPERM}, {"ioperm", EPERM},
};

// Calls refused only with CLONE_NEWUSER among their flags (the first argument of both): a user
// namespace of its own hands the program every capability there.
constexpr const char* new_user_namespace[] = {"unshare", "clone"};

using Context = std::unique_ptr<void, void (*)(scmp_filter_ctx)>;

// The 32-bit call tables (int 0x80, x32) bypass rules made for the native one, so a call
// through them fails as on a kernel built without them. Rules for them too cost each run about
// half a millisecond more (measured), as the kernel works out what each call of each table gets.
bool refuse_other_arches(scmp_filter_ctx ctx) {
  return seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(ENOSYS)) == 0;
}

// A binary tree of call numbers instead of one test after another: the kernel runs the filter
// on each call, and once for every call number when it is installed.
void sort_calls(scmp_filter_ctx ctx) { seccomp_attr_set(ctx, SCMP_FLTATR_CTL_OPTIMIZE, 2); }

// A call this libseccomp does not know is left out: the kernel it was built for had none.
bool add_rules(scmp_filter_ctx ctx, std::string& why) {
  for (const Refused& r : refused) {
    int nr = seccomp_syscall_resolve_name(r.name);
    if (nr == __NR_SCMP_ERROR) continue;
    if (seccomp_rule_add(ctx, SCMP_ACT_ERRNO(static_cast<uint32_t>(r.error)), nr, 0) != 0) {
      why = std::string("cannot refuse ") + r.name;
      return false;
    }
  }
  // The flags, the first argument, with CLONE_NEWUSER set (spelt out: libseccomp's macro for
  // it is a C compound literal).
  struct scmp_arg_cmp newuser = {};
  newuser.arg = 0;
  newuser.op = SCMP_CMP_MASKED_EQ;
  newuser.datum_a = CLONE_NEWUSER;
  newuser.datum_b = CLONE_NEWUSER;
  for (const char* name : new_user_namespace) {
    int nr = seccomp_syscall_resolve_name(name);
    if (seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(EPERM), nr, 1, &newuser) != 0) {
      why = std::string("cannot refuse new user namespaces by ") + name;
      return false;
    }
  }
  return true;
}

// The filter's instructions, through a memory file (this libseccomp writes them to a descriptor).
bool export_program(scmp_filter_ctx ctx, std::vector<struct sock_filter>& out, std::string& why) {
  Fd mem(memfd_create("kit-filter", MFD_CLOEXEC));
  struct stat st;
  if (!mem || seccomp_export_bpf(ctx, mem.get()) != 0 || fstat(mem.get(), &st) != 0 || st.st_size <= 0 ||
      st.st_size % static_cast<off_t>(sizeof(struct sock_filter)) != 0) {
    why = std::string("cannot export the filter: ") + std::strerror(errno);
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size) / sizeof(struct sock_filter));
  const ssize_t n = pread(mem.get(), out.data(), static_cast<std::size_t>(st.st_size), 0);
  if (n != st.st_size) {
    why = "cannot read the exported filter back";
    return false;
  }
  return true;
}

struct Built {
  std::vector<struct sock_filter> code;
  std::string why;
  bool ok = false;
};

Built build() {
  Built b;
  Context ctx(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
  if (!ctx) {
    b.why = "libseccomp cannot start a filter";
    return b;
  }
  if (!refuse_other_arches(ctx.get())) {
    b.why = "libseccomp cannot refuse the 32-bit call tables";
    return b;
  }
  sort_calls(ctx.get());
  b.ok = add_rules(ctx.get(), b.why) && export_program(ctx.get(), b.code, b.why);
  return b;
}

}  // namespace

const struct sock_fprog* program_filter(std::string& why) {
  // The same for every process and run; a forked worker inherits it ready.
  static Built built = build();
  static const struct sock_fprog program = {static_cast<unsigned short>(built.code.size()), built.code.data()};
  why = built.why;
  return built.ok ? &program : nullptr;
}

bool apply_filter(const struct sock_fprog* filter) {
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, filter, 0, 0) == 0;
}

int refused_calls() {
  int n = 0;
  for (const Refused& r : refused) n += seccomp_syscall_resolve_name(r.name) != __NR_SCMP_ERROR;
  return n;
}

}  // namespace kit::sandbox
