#include "export/pdf.h"

#include <cstdio>
#include <vector>

namespace kit {

namespace {

// A4 in points, with margins of an inch and 10 pt Courier on 13 pt lines: 80 columns fit.
const int page_width = 595, page_height = 842, margin = 72, font_size = 10, leading = 13;
const int lines_per_page = (page_height - 2 * margin) / leading;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A line as a PDF string: the delimiters and the escape escaped, the rest plain ASCII.
std::string pdf_string(const std::string& line) {
  std::string out = "(";
  for (char c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += u >= 0x20 && u < 0x7f ? c : '?';
  }
  return out + ")";
}

std::string page_content(const std::vector<std::string>& lines, std::size_t from) {
  std::string s = "BT\n/F1 " + std::to_string(font_size) + " Tf\n" + std::to_string(leading) + " TL\n" +
                  std::to_string(margin) + " " + std::to_string(page_height - margin) + " Td\n";
  for (std::size_t i = from; i < lines.size() && i < from + lines_per_page; ++i) s += pdf_string(lines[i]) + " '\n";
  return s + "ET\n";
}

// The objects of a document, numbered from 1, and its cross-reference table.
struct Document {
  std::string bytes = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;

  void object(const std::string& body) {
    offsets.push_back(bytes.size());
    bytes += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  std::string finish() {
    std::size_t xref = bytes.size();
    bytes += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
      char entry[24];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
      bytes += entry;
    }
    bytes += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    return bytes;
  }
};

}  // namespace

std::string text_pdf(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  std::size_t pages = lines.empty() ? 1 : (lines.size() + lines_per_page - 1) / lines_per_page;
  // Objects: 1 the catalogue, 2 the page tree, 3 the font, then each page and its content.
  std::string kids;
  for (std::size_t k = 0; k < pages; ++k) kids += std::to_string(4 + 2 * k) + " 0 R ";
  Document d;
  d.object("<< /Type /Catalog /Pages 2 0 R >>");
  d.object("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
  d.object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  for (std::size_t k = 0; k < pages; ++k) {
    d.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page_width) + " " +
             std::to_string(page_height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
             std::to_string(5 + 2 * k) + " 0 R >>");
    std::string content = page_content(lines, k * lines_per_page);
    d.object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  return d.finish();
}

}  // namespace kit
