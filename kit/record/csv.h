// The record as CSV for spreadsheets (comma-separated, CR LF line ends, a field quoted when it
// holds a comma, a quote or a line end). Two tables, one after the other, each with its own
// header line, and an empty line between them. A contestant's name is as shown_name() has it,
// every other field as printable():
//   rank,contestant,PROBLEM...,total                   the scoreboard (with name,school after
//                                                      contestant where a contestants file
//                                                      named the contestants)
//   contestant,problem,test,verdict,points,status,exit_code,signal,cpu_s,wall_s,peak_kib,why
//                                                      one row for each test of each contestant
#pragma once

#include <string>

#include "record/results.h"

namespace kit {

std::string to_csv(const Results& r);

}  // namespace kit
