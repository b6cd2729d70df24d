// meetgrid-grader TEST: grades MEET.OUT against MEET.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) {
  static const grader::Grader g{"MEET.OK", "MEET.OUT", "Fisierul de iesire MEET.OUT ABSENT! - 0 puncte",
                                [](kitio::Scanner& r, kitio::Scanner& o) { return grader::compare_meetgrid(r, o); }};
  return grader::run(g, argc, argv);
}
