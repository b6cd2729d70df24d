// A stand-in contestant that only writes files: each argument NAME=TEXT writes TEXT into the
// file NAME, in the order given, where \r, \n, \t and \xHH in TEXT stand for their bytes. It reads
// nothing, so one program hands in any output, empty or odd, under any name.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string unescaped(const std::string& t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\' || i + 1 == t.size()) {
      out += t[i];
    } else if (t[i + 1] == 'x' && i + 3 < t.size()) {
      out += static_cast<char>(std::strtol(t.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += t[i + 1] == 'r' ? '\r' : t[i + 1] == 'n' ? '\n' : t[i + 1] == 't' ? '\t' : t[i + 1];
      ++i;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return 2;
    const std::string text = unescaped(arg.substr(eq + 1));
    std::FILE* f = std::fopen(arg.substr(0, eq).c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) return 3;
  }
  return 0;
}
