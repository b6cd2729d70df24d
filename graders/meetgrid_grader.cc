// meetgrid-grader TEST: grades MEET.OUT against MEET.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) { return grader::run(grader::meetgrid_grader, argc, argv); }
