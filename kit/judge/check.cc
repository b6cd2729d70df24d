#include "check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "compare.h"

namespace kit {

namespace {

std::string error_text(int e) { return std::strerror(e); }

using grader::not_a_number;
using grader::stopped_at;

Judgement judge_error(const std::string& text) { return {Verdict::judge_error, "judge error: " + text}; }

Judgement compare_output(Comparison compare, const std::string& answer, kitio::Bytes& output) {
  kitio::Bytes ref_bytes(answer.data(), answer.size());
  kitio::Scanner ref(ref_bytes), out(output);
  std::string why;
  try {
    if (!compare(ref, out, &why)) return {Verdict::wrong, why};
    return {Verdict::accepted, "correct"};
  } catch (const grader::Stop& s) {
    if (s.error != kitio::err_bad_number) return judge_error("cannot read the output: " + error_text(output.error()));
    // Only a token of the output's own makes the answer wrong.
    if (stopped_at(out)) return {Verdict::wrong, not_a_number(out, "output")};
    return judge_error(why.empty() ? not_a_number(ref, "reference") : why);
  }
}

bool write_all(int fd, const std::string& text) {
  kitio::Out out(fd);
  out.put(text);
  return out.flush();
}

// Writes `text` into the file `path`, created or emptied.
bool write_file(const std::string& path, const std::string& text, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + error_text(errno);
    return false;
  }
  kitio::Out out(fd);
  out.put(text);
  if (!out.close()) {
    error = "cannot write " + path + ": " + error_text(out.error());
    return false;
  }
  return true;
}

int usage(Protocol p, const std::string& program, const char* form) {
  write_all(2, program + ": usage: " + program + " " + form + "\n");
  return judge_error_status(p);
}

int icpc(Comparison compare, const std::string& program, const std::vector<std::string>& args) {
  if (args.size() < 3) return usage(Protocol::icpc, program, "INPUT JUDGE_ANSWER FEEDBACK_DIR [FLAGS...] < OUTPUT");
  Judgement j = judge(compare, args[1], 0, 0);
  // The judges give the folder with a trailing slash; a folder given without one is the same.
  std::string dir = args[2];
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string error;
  bool written = write_file(dir + "judgemessage.txt", j.message + "\n", error);
  if (j.verdict == Verdict::judge_error) {
    write_all(2, j.message + "\n");
    return judge_error_status(Protocol::icpc);
  }
  // The reason was asked for and cannot be given: the judges must hear of it.
  if (!written) {
    write_all(2, program + ": " + error + "\n");
    return judge_error_status(Protocol::icpc);
  }
  return j.verdict == Verdict::accepted ? 42 : 43;
}

int cms(Comparison compare, const std::string& program, const std::vector<std::string>& args) {
  if (args.size() != 3) return usage(Protocol::cms, program, "INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT");
  kitio::Fd fd(kitio::open_path(args[2]));
  int e = errno;
  Judgement j = judge(compare, args[1], fd.get(), e);
  fd.reset();
  if (j.verdict == Verdict::judge_error) {
    write_all(2, j.message + "\n");
    return judge_error_status(Protocol::cms);
  }
  if (!write_all(1, j.verdict == Verdict::accepted ? "1.0\n" : "0.0\n")) {
    write_all(2, program + ": cannot write the outcome: " + error_text(errno) + "\n");
    return judge_error_status(Protocol::cms);
  }
  write_all(2, j.message + "\n");
  return 0;
}

int testlib(Comparison compare, const std::string& program, const std::vector<std::string>& args) {
  if (args.size() != 3 && args.size() != 4)
    return usage(Protocol::testlib, program, "INPUT OUTPUT ANSWER [RESULT_FILE]");
  kitio::Fd fd(kitio::open_path(args[1]));
  int e = errno;
  Judgement j = judge(compare, args[2], fd.get(), e);
  fd.reset();
  write_all(2, j.message + "\n");
  int status = j.verdict == Verdict::accepted ? 0 : j.verdict == Verdict::wrong ? 1 : 3;
  std::string error;
  if (args.size() == 4 && !write_file(args[3], j.message + "\n", error)) {
    write_all(2, program + ": " + error + "\n");
    return judge_error_status(Protocol::testlib);
  }
  return status;
}

}  // namespace

Judgement judge(Comparison compare, const std::string& answer_path, int output_fd, int output_errno) {
  // The judge's answer first, whole: nothing about the output counts before it is known good.
  kitio::Fd fd(kitio::open_path(answer_path));
  if (!fd) return judge_error("cannot read the judge answer " + answer_path + ": " + error_text(errno));
  std::string answer;
  int read_error = kitio::read_rest(fd.get(), answer);
  fd.reset();
  if (read_error) return judge_error("cannot read the judge answer " + answer_path + ": " + error_text(read_error));
  {
    // Every token of it that the comparison reads must be a number, and the answer must pass
    // as its own output, as the judge systems require of it.
    kitio::Bytes a(answer.data(), answer.size()), b(answer.data(), answer.size());
    kitio::Scanner ref(a), self(b);
    std::string why;
    try {
      if (!compare(ref, self, &why)) return judge_error("the judge answer does not pass as its own output: " + why);
    } catch (const grader::Stop&) {
      // A comparison that finds the answer broken says why; a bad token is said here.
      if (!why.empty()) return judge_error(why);
      return judge_error(not_a_number(stopped_at(ref) ? ref : self, "reference"));
    }
  }

  if (output_fd < 0) return {Verdict::wrong, "the program wrote no output: " + error_text(output_errno)};
  // Read once, from where it stands, as the graders read it: a file or a pipe alike.
  kitio::Bytes output(output_fd);
  return compare_output(compare, answer, output);
}

bool find_protocol(const std::string& name, Protocol& p) {
  if (name == "icpc") p = Protocol::icpc;
  else if (name == "cms") p = Protocol::cms;
  else if (name == "testlib") p = Protocol::testlib;
  else return false;
  return true;
}

int judge_error_status(Protocol p) { return p == Protocol::testlib ? 3 : 1; }

int run_check(Protocol p, Comparison compare, const std::string& program, const std::vector<std::string>& args) {
  switch (p) {
    case Protocol::icpc: return icpc(compare, program, args);
    case Protocol::cms: return cms(compare, program, args);
    case Protocol::testlib: return testlib(compare, program, args);
  }
  return judge_error_status(p);
}

}  // namespace kit
