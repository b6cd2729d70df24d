// The kernel's small files (/proc, the control groups): written whole into a file that is
// there already, read in one go.
#pragma once

#include <string>

namespace kit {

// Writes `text` into the existing file at `path` in one write; false unless all of it went.
bool write_existing(const std::string& path, const std::string& text);
// What one read of the file at `path` gives, at most 4 KiB; empty when it cannot be read.
std::string read_small(const std::string& path);

}  // namespace kit
