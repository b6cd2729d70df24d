// The kit's one door to the operating system: names in the working directory, buffered
// bytes in and out, the solvers' text mode, the evaluation tools' reading operations, the
// mapping of host errors onto the kit's error numbers, and bytes shown as printable text.
// None of the six programs opens a file by itself. Each concern has a header of its own,
// named after it; a program includes this one.
#pragma once

#include "kitio_fd.h"
#include "kitio_names.h"
#include "kitio_open.h"
#include "kitio_bytes.h"
#include "kitio_text.h"
#include "kitio_out.h"
#include "kitio_scanner.h"
#include "kitio_errors.h"
#include "kitio_program.h"
#include "kitio_printable.h"
