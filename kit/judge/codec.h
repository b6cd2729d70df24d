// What a worker process hands back to the kit when it has graded a contestant: the record,
// what it printed, and whether it was interrupted. It goes as raw bytes (CBOR), never through
// a text form that would escape a contestant's bytes twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/results.h"

namespace kit {

struct WorkerResult {
  ContestantRecord record;  // its name is not sent: the kit knows whom it asked for
  std::string text;
  bool interrupted = false;
};

std::vector<std::uint8_t> encode(const WorkerResult& w);

// False for bytes that are not a whole WorkerResult.
bool decode(const std::vector<std::uint8_t>& bytes, WorkerResult& w);

// The result into the file `path`, and back; false when it cannot be written, or read whole.
bool save_result(const std::string& path, const WorkerResult& w);
bool load_result(const std::string& path, WorkerResult& w);

}  // namespace kit
