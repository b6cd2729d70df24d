// What the workers of a round say as they go, on standard error. On a terminal each worker
// has a line of its own, which it rewrites as it goes; anywhere else (a file, a pipe) each
// piece of news is a plain line "kit: ...", as a log wants it.
#pragma once

#include <string>

namespace kit::board {

// In the kit's first process, before any worker starts: `workers` lines are kept for the
// workers when standard error is a terminal tall enough for them. Nothing otherwise.
void open(int workers);

// Whether the lines are kept (on a terminal).
bool active();

// In a worker: the line it says its news on, from 0.
void own(int slot);

// A worker's news, `text` without "kit: " or a line end: its own line on a terminal, cut to
// the terminal's width; else "kit: TEXT" on a line of its own.
void say(const std::string& text);

// The round's own output as it comes (standard output). Where standard output is the same
// terminal, the text is written above the workers' lines, which start blank again below it
// (each worker writes its own again with its next news); anywhere else it is written as it is.
void print(const std::string& text);

// In the kit's first process once the workers have ended: later lines follow the workers'
// (in place of them where the round's output is on the same terminal).
void finish();

// The line a terminal `columns` wide shows of `text`: at most columns - 1 characters
// (UTF-8 sequences counted as one and never cut), escapes and control bytes left out.
std::string fit(const std::string& text, int columns);

}  // namespace kit::board
