// Plain text as a PDF document, for the judges that show a statement only as PDF: lines set
// in Courier on A4 pages, as they stand, so that the text needs no layout of its own.
#pragma once

#include <string>

namespace kit {

// The PDF of `text`, ASCII lines; a byte outside printable ASCII is shown as '?'.
std::string text_pdf(const std::string& text);

}  // namespace kit
