// titra-grader TEST: grades TITRA.OUT against TITRA.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) {
  static const grader::Grader g{"TITRA.OK", "TITRA.OUT", "Fisierul de iesire TITRA.OUT ABSENT! - 0 puncte",
                                [](kitio::Scanner& r, kitio::Scanner& o) { return grader::compare_titra(r, o); }};
  return grader::run(g, argc, argv);
}
