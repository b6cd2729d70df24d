// The kit's commands. Each takes the whole argv of kit (argv[1] is the command's name) and
// returns kit's exit status.
#pragma once

int grade_command(int argc, char** argv);
int check_command(int argc, char** argv);
int export_command(int argc, char** argv);
int contest_command(int argc, char** argv);
int doctor_command(int argc, char** argv);
int validate_command(int argc, char** argv);
int gen_command(int argc, char** argv);
int verify_command(int argc, char** argv);
int add_test_command(int argc, char** argv);
int results_command(int argc, char** argv);
int version_command(int argc, char** argv);
int similar_command(int argc, char** argv);
