// agrum-grader TEST: grades AGRUM.OUT against AGRUM.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) {
  static const grader::Grader g{"AGRUM.OK", "AGRUM.OUT", "Fisierul de iesire AGRUM.OUT ABSENT! - 0 puncte",
                                [](kitio::Scanner& r, kitio::Scanner& o) { return grader::compare_agrum(r, o); }};
  return grader::run(g, argc, argv);
}
