// kit export's request: checked, the tests read and checked in one place, the package made in
// a scratch folder beside its place and moved there whole, or nothing left.
#include "export/export.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "base/path.h"
#include "base/workdir.h"
#include "export/package.h"
#include "export/zip.h"
#include "judge/grade.h"
#include "judge/pool.h"
#include "kitio.h"

namespace kit {

using problems::Problem;

void Writer::folder(const std::string& path) {
  if (error.empty() && pool::cancelled()) error = "interrupted";
  if (error.empty() && mkdir((root + "/" + path).c_str(), 0755) != 0)
    error = "cannot make " + path + ": " + std::strerror(errno);
}

void Writer::file(const std::string& path, const std::string& text, int mode) {
  if (error.empty() && pool::cancelled()) error = "interrupted";
  if (!error.empty()) return;
  int fd = open((root + "/" + path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return;
  }
  kitio::Out out(fd);
  out.put(text);
  if (!out.close()) error = "cannot write " + path + ": " + std::strerror(out.error());
}

namespace {

bool short_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The samples: those asked for, or the first two tests, leaving one secret at least.
std::vector<int> samples_of(const ExportOptions& o, const std::vector<Test>& tests) {
  if (o.samples_given) return o.samples;
  std::vector<int> chosen;
  for (std::size_t i = 0; i < tests.size() && i < 2 && i + 1 < tests.size(); ++i) chosen.push_back(tests[i].number);
  return chosen;
}

// The request checked before anything is read or written: the problem can be a package,
// the tests and samples are there, and the places to write are new and named as the judges
// want them. Empty when it is sound.
std::string request_fault(const ExportOptions& o, const Problem* p, const std::vector<Test>& tests,
                          const std::vector<int>& samples) {
  for (int s : samples)
    if (std::none_of(tests.begin(), tests.end(), [s](const Test& t) { return t.number == s; }))
      return "no test " + std::to_string(s) + " in " + o.tests + " to be a sample";
  if (samples.size() >= tests.size()) return "every test would be a sample: a package needs secret data";
  const std::string name = o.out.empty() ? p->name : name_of(o.out);
  if (!short_name(name))
    return "the package folder's name must be the problem's short name, lower-case letters and digits only, not " +
           name;
  struct stat st;
  if (!o.out.empty() && lstat(o.out.c_str(), &st) == 0 && !(S_ISDIR(st.st_mode) && kitio::entries(o.out).empty()))
    return o.out + " exists already; give a new folder";
  if (!o.zip.empty() && exists(o.zip)) return o.zip + " exists already; give a new file";
  if (!o.license.empty() && !known_license(o.license))
    return "unknown license " + o.license +
           " (unknown, public domain, cc0, cc by, cc by-sa, educational or permission)";
  if (!o.license.empty() && o.license != "unknown" && o.rights_owner.empty())
    return "the license " + o.license + " needs --rights-owner, who holds the rights";
  return "";
}

// "the input A is not valid:" with its first broken rules, one a line below.
std::string invalid_input(const std::string& path, const std::vector<prep::Violation>& broken) {
  std::string said = "the input " + path + " is not valid:";
  for (std::size_t k = 0; k < broken.size() && k < 3; ++k) said += "\n  " + prep::format(broken[k]);
  if (broken.size() > 3) said += "\n  and " + std::to_string(broken.size() - 3) + " more";
  return said;
}

// Every test folder read and checked here, and nowhere else: the input and the answer, each
// file's bytes as they are. The judges run the input validator on every input and the
// output validator on every answer, so an input it rejects or an answer the checker does
// not pass would fail the package on import. Each fault is added to `errors`, for every test.
// An ICPC package holds each input with LF line ends, a CMS task the bytes as they are: the
// validator judges the form the package holds (`as_is`).
// The judges feed every answer to the output validator as a team's output, and it must pass:
// the answer's bytes, in a file of this process's own, judged as both. False with the message.
bool answer_passes(const Problem& p, const std::string& answer, std::string& message) {
  Fd copy(memfd_create("kit-answer", MFD_CLOEXEC));
  if (!copy || write(copy.get(), answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
    return message = std::string("cannot hold a copy of it: ") + std::strerror(errno), false;
  const std::string path = "/proc/self/fd/" + std::to_string(copy.get());
  Fd output(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int open_errno = errno;
  Judgement j = judge(checker_of(p), path, output.get(), open_errno);
  message = j.message;
  return j.verdict == Verdict::accepted;
}

std::vector<TestData> read_tests(const Problem& p, const std::vector<Test>& tests, bool as_is,
                                 std::vector<std::string>& errors) {
  std::vector<TestData> out;
  for (const Test& t : tests) {
    TestData d{t.number, t.dir, "", "", false};
    // A test folder is outside input: read below its open folder, never through a link, and
    // within the bounds (problem_file.h).
    std::string why;
    Fd dir(problem_file::open_dir(t.dir, why));
    if (!dir) {
      errors.push_back("cannot read " + t.dir + ": " + why);
      continue;
    }
    const std::string in_name = stage::find_name_at(dir.get(), p.input);
    if (in_name.empty()) {
      errors.push_back("test folder " + t.dir + " has no input " + p.input);
      continue;
    }
    const std::string in_path = t.dir + "/" + in_name;
    if (!problem_file::read_at(dir.get(), in_name, problem_file::Kind::input, d.input, why)) {
      errors.push_back("cannot read " + in_path + ": " + why);
      continue;
    }
    std::vector<prep::Violation> broken = p.validate(as_is ? d.input : lf_lines(d.input), in_path);
    if (!broken.empty()) errors.push_back(invalid_input(in_path, broken));
    const std::string ans_name = stage::find_name_at(dir.get(), p.answer);
    const std::string ans_path = t.dir + "/" + ans_name;
    if (!problem_file::read_at(dir.get(), ans_name, problem_file::Kind::answer, d.answer, why)) {
      errors.push_back("cannot read " + ans_path + ": " + why);
      continue;
    }
    // The answer is judged as its own output from the bytes read above, never opened by its
    // name again.
    std::string judged;
    if (!answer_passes(p, d.answer, judged))
      errors.push_back("the reference answer " + ans_path + " does not pass the kit's checker: " + judged);
    out.push_back(d);
  }
  return out;
}

// Makes the folders above `folder` that are missing, and `folder`; `made` lists those made,
// the outermost first, so that a failure can take them away again.
bool make_folders(const std::string& folder, std::vector<std::string>& made, std::string& error) {
  if (folder.empty() || folder == "." || folder == "/" || exists(folder)) return true;
  if (!make_folders(folder_of(folder), made, error)) return false;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return error = "cannot make the folder " + folder + ": " + std::strerror(errno), false;
  made.push_back(folder);
  return true;
}

// The folders made for the package, taken away when it is not written.
struct MadeFolders {
  std::vector<std::string> paths;
  bool keep = false;
  ~MadeFolders() {
    if (!keep)
      for (auto it = paths.rbegin(); it != paths.rend(); ++it) rmdir(it->c_str());
  }
};

// The package written into the scratch folder `w.root`, in its format.
bool write_format(Writer& w, const Package& k, std::vector<std::string>& errors) {
  switch (k.o.format) {
    case Format::icpc: return write_icpc(w, k, false, errors);
    case Format::icpc_2023_07: return write_icpc(w, k, true, errors);
    case Format::cms: return write_cms(w, k, errors);
  }
  return false;
}

ExportResult failed(std::vector<std::string> errors) {
  ExportResult r;
  r.errors = std::move(errors);
  r.interrupted = pool::cancelled();
  if (r.interrupted) r.errors = {"interrupted; nothing was written"};
  return r;
}

// Moves the written package and its zip to their places, each whole; nothing is left in
// either place when one of them fails.
bool place(const ExportOptions& o, const std::string& made, const std::string& zip_made, std::string& error) {
  if (pool::cancelled()) return error = "interrupted", false;
  if (!o.out.empty() && (chmod(made.c_str(), 0755) != 0 || rename(made.c_str(), o.out.c_str()) != 0))
    return error = "cannot move the package to " + o.out + ": " + std::strerror(errno), false;
  if (!zip_made.empty() && rename(zip_made.c_str(), o.zip.c_str()) != 0) {
    error = "cannot move the zip archive to " + o.zip + ": " + std::strerror(errno);
    if (!o.out.empty()) rename(o.out.c_str(), made.c_str());
    return false;
  }
  return true;
}

// Made beside its place and moved there whole, so that a failure leaves no half package.
ExportResult made_and_placed(const Package& k) {
  const ExportOptions& o = k.o;
  std::string error;
  std::vector<std::string> errors;
  MadeFolders parents;
  const std::string where = o.out.empty() ? "" : folder_of(o.out), zip_where = o.zip.empty() ? "" : folder_of(o.zip);
  WorkDir made, zip_made;
  if (!make_folders(where, parents.paths, error) || !make_folders(zip_where, parents.paths, error))
    return failed({error});
  if (!made.make(".kit-export", error, where))
    return failed({o.out.empty() ? error : "cannot make a folder beside " + o.out + ": " + std::strerror(errno)});
  Writer w{made.path(), ""};
  if (!write_format(w, k, errors) || !w.error.empty()) {
    if (!w.error.empty()) errors.push_back(w.error);
    return failed(errors);
  }
  std::string zip_path;
  if (!o.zip.empty()) {
    if (!zip_made.make(".kit-export", error, zip_where))
      return failed({"cannot make a folder beside " + o.zip + ": " + std::strerror(errno)});
    zip_path = zip_made.path() + "/" + name_of(o.zip);
    if (!write_zip(made.path(), zip_path, error)) return failed({error});
  }
  if (!place(o, made.path(), zip_path, error)) return failed({error});
  if (!o.out.empty()) made.keep();
  parents.keep = true;
  ExportResult done;
  done.ok = true;
  return done;
}

}  // namespace

bool known_license(const std::string& license) {
  for (const char* l : {"unknown", "public domain", "cc0", "cc by", "cc by-sa", "educational", "permission"})
    if (license == l) return true;
  return false;
}

std::string exportable_names() { return problems::names(problems::has_package, ", "); }

std::string lf_lines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

ExportResult export_package(const ExportOptions& o) {
  ExportResult usage;
  usage.usage = true;
  const Problem* p = problems::find(o.problem);
  if (!p || !p->package) {
    usage.errors = {(p ? std::string(p->not_exported) + ": " : "unknown problem " + o.problem + ": ") +
                    "the problems that can be exported are " + exportable_names()};
    return usage;
  }
  std::string error;
  // The names of the kit's test files are kit grade's.
  std::vector<Test> tests = find_tests(o.tests, *p, error);
  std::vector<int> samples = samples_of(o, tests);
  if (error.empty()) error = request_fault(o, p, tests, samples);
  if (!error.empty()) {
    usage.errors = {error};
    return usage;
  }

  pool::install_interrupt();
  std::vector<std::string> errors;
  Package k{o, *p, read_tests(*p, tests, o.format == Format::cms, errors)};
  if (!errors.empty()) return failed(errors);
  for (TestData& t : k.tests) t.sample = std::find(samples.begin(), samples.end(), t.number) != samples.end();

  return made_and_placed(k);
}

}  // namespace kit
