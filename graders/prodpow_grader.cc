// prodpow-grader TEST: grades PRODPOW.OUT against PRODPOW.OK, appends to PUNCTAJ.TXT.
#include "compare.h"

int main(int argc, char** argv) { return grader::run(grader::prodpow_grader, argc, argv); }
