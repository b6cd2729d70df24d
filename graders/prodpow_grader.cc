// prodpow-grader TEST: grades PRODPOW.OUT against PRODPOW.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) {
  static const grader::Grader g{"PRODPOW.OK", "PRODPOW.OUT", "Fisierul de iesire PRODPOW.OUT ABSENT! - 0 puncte",
                                grader::compare_prodpow};
  return grader::run(g, argc, argv);
}
