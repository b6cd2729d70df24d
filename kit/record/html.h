// The record as one page a person can look at, print or carry on a USB stick.
#pragma once

#include <string>

#include "record/results.h"

namespace kit {

// One HTML page that stands alone: its styles inline, no script, and nothing fetched from
// elsewhere. It is well-formed XML as well, so that a strict parser can check it. Every
// string of the record is made printable, as in the JSON, and escaped; names, the title and
// schools as shown_name() has them. Each test's cell opens, without a script, to its why line
// and the first bytes of its output (at most 8 MiB of outputs a page).
std::string to_html(const Results& r);

}  // namespace kit
