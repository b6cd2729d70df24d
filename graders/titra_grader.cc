// titra-grader TEST: grades TITRA.OUT against TITRA.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) { return grader::run(grader::titra_grader, argc, argv); }
