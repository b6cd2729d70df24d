// A folder as a zip archive that the judge systems import: its contents at the archive's
// root, every file stored as it is (no compression, which every reader takes), folders as
// their own entries, in name order, with one fixed date so that the same package makes the
// same bytes.
#pragma once

#include <string>

namespace kit {

// Writes the files and folders under `folder` into the new file `zip_path`. False, with
// `error`, when a file cannot be read or the archive cannot be written; the caller removes
// what was written.
bool write_zip(const std::string& folder, const std::string& zip_path, std::string& error);

}  // namespace kit
