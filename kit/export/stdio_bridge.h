// A contestant of the classic contest opens its fixed file names; a judge system hands it
// standard input and standard output instead. Put before the contestant's own source, this
// turns every fopen of it into one of those two streams: reading is standard input, writing
// standard output. The C headers come first, so that the name is changed in the
// contestant's code alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline std::FILE* kit_fopen(const char*, const char* mode) { return std::strchr(mode, 'r') ? stdin : stdout; }
namespace std {
using ::kit_fopen;
}
#define fopen kit_fopen
