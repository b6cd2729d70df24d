// What the kit's commands share on their command lines: numbers, programs, users, and where
// the kit's own programs are.
#pragma once

#include <sys/types.h>

#include <string>

namespace kit {

// `s` as a number from `lo` to `hi`, the whole of it.
bool number(const std::string& s, double lo, double hi, double& out);

// A regular file that may be run.
bool executable_file(const std::string& path);

// The user's ids from /etc/passwd, or given as UID or UID:GID. The kit links statically,
// where the C library's name service cannot be loaded, so it reads the file itself.
bool lookup_user(const std::string& user, uid_t& uid, gid_t& gid);

// The folder of the running kit, where its graders and score-report are.
std::string kit_bin_dir();

}  // namespace kit
