// agrum-grader TEST: grades AGRUM.OUT against AGRUM.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) { return grader::run(grader::agrum_grader, argc, argv); }
