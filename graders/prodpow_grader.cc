// prodpow-grader TEST: grades PRODPOW.OUT against PRODPOW.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) {
  static const grader::Grader g{"PRODPOW.OK", "PRODPOW.OUT", "Fisierul de iesire PRODPOW.OUT ABSENT! - 0 puncte",
                                [](kitio::Scanner& r, kitio::Scanner& o) { return grader::compare_prodpow(r, o); }};
  return grader::run(g, argc, argv);
}
