// The kit's own files (a test folder's inputs, answers and manifest made by kit gen, the
// results of a round) are written into a temporary file of the same folder, then renamed over
// their name: an existing name that is a link (a setter's, say, planted as manifest.json) is
// replaced, never written through, and a reader sees the old file or the new one whole.
#pragma once

#include <sys/types.h>

#include <string>

namespace kit::own_file {

// Writes `bytes` as `name` in the open folder `dirfd`: into a new temporary file there, synced,
// then renamed over `name`. False with `why`; nothing is left of the temporary file then.
bool write_replace(int dirfd, const std::string& name, const std::string& bytes, mode_t mode, std::string& why);

// The same for `path`, in its folder as the user named it.
bool write_replace_path(const std::string& path, const std::string& bytes, mode_t mode, std::string& why);

// A results file the user named: a stream there already (a terminal, a pipe, /dev/stdout) is
// written as it is; anything else, a link to a file included, is replaced as write_replace
// replaces it, so no file of the host is ever written through a link.
bool write_output(const std::string& path, const std::string& bytes, std::string& why);

}  // namespace kit::own_file
