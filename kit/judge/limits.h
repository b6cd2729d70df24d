// The limits of a run as people write them, on a command line or in a problem's limits file:
// one table of names, units and ranges, so that a value means the same wherever it is given.
#pragma once

#include <string>
#include <vector>

#include "sandbox/types.h"

namespace kit {

// `s` as a number from `lo` to `hi`, the whole of it, in plain decimal ("2", "0.25").
bool number(const std::string& s, double lo, double hi, double& out);

// One limit of a run: its name, as an option takes it after "--" and a problem's limits file
// at the start of a line, and the values it takes. Every command and every limits file reads
// a limit by this one table, so that a value means the same wherever it is given; the
// defaults are those of Limits.
struct LimitRule {
  const char* name;   // "time", "wall", "memory", "output-size", "processes"
  const char* takes;  // the values, as bad use names them: "seconds from 0.01 to 3600"
  double lo, hi;
  bool whole;         // only whole numbers
  void (*set)(Limits& l, double v);
};
const std::vector<LimitRule>& limit_rules();

// The rule named `name` ("time", ...); nullptr for a name not in the table.
const LimitRule* find_limit(const std::string& name);

// The limit `name` of the table set from `value`. False, with `error` ("NAME takes ..." or
// "no limit NAME (time, ...)"), for a value out of its range or a name not in the table.
bool set_limit(const std::string& name, const std::string& value, Limits& l, std::string& error);

// A problem's limits file: one "NAME VALUE" a line with the names of the table, each at most
// once; blank lines and lines starting with '#' are skipped. Every limit it does not name keeps
// its value in `l`; no file at `path` names none. It is read as a problem's file (no link, no
// FIFO, at most 64 KiB). False with `error` ("PATH:LINE: why", or "PATH: it is a link ...").
bool read_limits(const std::string& path, Limits& l, std::string& error);

}  // namespace kit
