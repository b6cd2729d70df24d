// titra-grader TEST: grades TITRA.OUT against TITRA.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) {
  static const grader::Grader g{"TITRA.OK", "TITRA.OUT", "Fisierul de iesire TITRA.OUT ABSENT! - 0 puncte",
                                grader::compare_titra};
  return grader::run(g, argc, argv);
}
