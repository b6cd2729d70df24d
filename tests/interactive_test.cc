// Interactive tests: a stand-in validator (contestants/interactor.cc) and stand-in submissions
// (contestants/interactee.cc) in two sandbox runs joined by pipes, each ending in its own way;
// then the verdict rules alone, over runs as the sandbox reports them.
#include "judge/interactive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "base/fd.h"
#include "blackbox.h"
#include "kit_fixture.h"
#include "sandbox/sandbox.h"

namespace {

using kit::Ended;
using kit::RunResult;
using kit::icpc::InteractiveRequest;
using kit::icpc::InteractiveResult;
using kit::icpc::Verdict;
using kit::icpc::verdict_name;

const std::string interactor = INTERACTOR, interactee = INTERACTEE;
using sandbox_request = kit::sandbox::Request;
constexpr uid_t kSubmissionUid = 61800, kValidatorUid = 61801;

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The two boxes of one test: the validator's with its input, answer and feedback folder, and
// the submission's, each its own uid's alone.
struct Boxes {
  blackbox::TempDir validator, submission;

  explicit Boxes(int count) {
    blackbox::write_file(validator.path + "/input", std::to_string(count) + "\n");
    blackbox::write_file(validator.path + "/answer", "\n");
    mkdir((validator.path + "/feedback").c_str(), 0700);
    if (geteuid() == 0) {
      for (const char* f : {"", "/input", "/answer", "/feedback"})
        EXPECT_EQ(chown((validator.path + f).c_str(), kValidatorUid, kValidatorUid), 0);
      EXPECT_EQ(chown(submission.path.c_str(), kSubmissionUid, kSubmissionUid), 0);
    }
    chmod(validator.path.c_str(), 0700);
    chmod(submission.path.c_str(), 0700);
  }

  std::string judge_message() const { return blackbox::read_file(validator.path + "/feedback/judgemessage.txt"); }
};

InteractiveRequest request(const Boxes& b, const std::string& sub_mode, const std::string& val_mode) {
  InteractiveRequest q;
  q.submission.argv = {"/prog/" + name_of(interactee), sub_mode};
  q.submission.binds.push_back({folder_of(interactee), "/prog", false});
  q.submission.box = b.submission.path;
  q.submission.uid = q.submission.gid = kSubmissionUid;
  q.submission.limits.cpu_s = 1;
  q.validator.argv = {"/prog/" + name_of(interactor), "/box/input", "/box/answer", "/box/feedback/"};
  if (!val_mode.empty()) q.validator.argv.push_back(val_mode);
  q.validator.binds.push_back({folder_of(interactor), "/prog", false});
  q.validator.box = b.validator.path;
  q.validator.uid = q.validator.gid = kValidatorUid;
  q.validator.limits.cpu_s = 1;
  return q;
}

// The same without the sandbox (kit's --no-sandbox): plain processes under rlimits, host paths.
InteractiveRequest plain_request(const Boxes& b, const std::string& sub_mode, const std::string& val_mode) {
  InteractiveRequest q = request(b, sub_mode, val_mode);
  for (sandbox_request* r : {&q.submission, &q.validator}) {
    r->isolate = false;
    r->binds.clear();
  }
  q.submission.argv[0] = interactee;
  q.validator.argv = {interactor, b.validator.path + "/input", b.validator.path + "/answer",
                      b.validator.path + "/feedback/"};
  if (!val_mode.empty()) q.validator.argv.push_back(val_mode);
  return q;
}

struct Case {
  const char* name;
  std::string submission, validator;
  Verdict verdict;
  std::string judge_message;  // "*": not looked at
  std::optional<Ended> submission_ended;  // none where it races with the validator's end
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"accepted", "good", "", Verdict::AC, "", Ended::exited},
      {"wrong_reply", "wrong", "", Verdict::WA, "replied 3 to 1\n", std::nullopt},
      // Both wait on each other to the cap, where either run may be stopped first.
      {"never_flushes", "noflush", "", Verdict::TLE, "*", std::nullopt},
      {"stops_reading", "stopread", "", Verdict::TLE, "*", std::nullopt},
      {"exits_early_rejected", "exitearly", "", Verdict::WA, "no reply to 2\n", Ended::exited},
      {"exits_early_accepted", "exitearly", "one", Verdict::AC, "", Ended::exited},
      {"validator_accepts_first", "good", "one", Verdict::AC, "", Ended::exited},
      {"crashes", "crash", "", Verdict::RTE, "no reply to 2\n", Ended::signal},
      {"spins", "spin", "", Verdict::TLE, "*", Ended::cpu_limit},
      // The validator rejected first: whatever the submission does after is not its verdict.
      {"crash_after_validator_rejected", "crash_on_eof", "wa_first", Verdict::WA, "rejected at once\n", std::nullopt},
      {"spin_after_validator_rejected", "spin_on_eof", "wa_first", Verdict::WA, "rejected at once\n",
       Ended::cancelled},
      // What the validator writes after the submission has ended costs it nothing.
      {"validator_writes_after_the_end", "good", "flood", Verdict::AC, "", Ended::exited},
      // Faults of the validator are the judges', never the submission's.
      {"validator_crashes", "good", "crash", Verdict::JE, "*", std::nullopt},
      {"validator_exits_7", "good", "exit7", Verdict::JE, "*", std::nullopt},
      {"validator_loops", "good", "loop", Verdict::JE, "*", std::nullopt},
      {"validator_hangs_after_the_end", "good", "hang_at_end", Verdict::JE, "*", Ended::exited},
  };
  return table;
}

class Interactive : public testing::TestWithParam<Case> {};

TEST_P(Interactive, EndsAsItShould) {
  NEED_SANDBOX();
  const Case& c = GetParam();
  Boxes boxes(3);
  const InteractiveResult r = kit::icpc::run_interactive(request(boxes, c.submission, c.validator));
  EXPECT_STREQ(verdict_name(r.verdict), verdict_name(c.verdict))
      << "why: " << r.why << "\nsubmission: " << kit::describe(r.submission) << " " << r.submission.detail
      << "\nvalidator: " << kit::describe(r.validator) << " " << r.validator.detail;
  EXPECT_FALSE(r.cancelled);
  if (c.judge_message != "*") {
    EXPECT_EQ(boxes.judge_message(), c.judge_message);
    // Written by the validator under its own uid, not the submission's.
    struct stat st;
    ASSERT_EQ(stat((boxes.validator.path + "/feedback/judgemessage.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kValidatorUid);
  }
  if (c.submission_ended) {
    EXPECT_STREQ(kit::status_word(r.submission.ended), kit::status_word(*c.submission_ended))
        << kit::describe(r.submission);
  }
  if (r.verdict == Verdict::JE) {
    EXPECT_FALSE(r.why.empty());
  }
  kit::sandbox::finish();
}

INSTANTIATE_TEST_SUITE_P(Table, Interactive, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Without the sandbox the runs are plain processes, and end the same ways.
TEST(InteractiveRun, WithoutTheSandbox) {
  for (const Case& c : cases()) {
    const std::string name = c.name;
    if (name != "accepted" && name != "wrong_reply" && name != "crashes" && name != "never_flushes" &&
        name != "validator_writes_after_the_end" && name != "crash_after_validator_rejected")
      continue;
    Boxes boxes(3);
    const InteractiveResult r = kit::icpc::run_interactive(plain_request(boxes, c.submission, c.validator));
    EXPECT_STREQ(verdict_name(r.verdict), verdict_name(c.verdict))
        << c.name << ": " << r.why << "\nsubmission: " << kit::describe(r.submission) << " " << r.submission.detail
        << "\nvalidator: " << kit::describe(r.validator) << " " << r.validator.detail;
    if (c.judge_message != "*") {
      EXPECT_EQ(boxes.judge_message(), c.judge_message) << c.name;
    }
  }
}

// The kit interrupted: both runs stop, and there is no verdict to keep.
TEST(InteractiveRun, AnInterruptStopsBoth) {
  NEED_SANDBOX();
  Boxes boxes(3);
  InteractiveRequest q = request(boxes, "spin", "");
  kit::Pipe cancel;
  ASSERT_TRUE(kit::make_pipe(cancel, O_CLOEXEC));
  ASSERT_EQ(write(cancel.write.get(), "x", 1), 1);
  q.submission.cancel_fd = cancel.read.get();
  const InteractiveResult r = kit::icpc::run_interactive(q);
  EXPECT_TRUE(r.cancelled);
  EXPECT_STREQ(kit::status_word(r.validator.ended), kit::status_word(Ended::cancelled));
  EXPECT_STREQ(kit::status_word(r.submission.ended), kit::status_word(Ended::cancelled));
  kit::sandbox::finish();
}

// The validator has accepted and ended; the submission spins on, and the kit's interrupt
// still reaches it, long before its own limits.
TEST(InteractiveRun, AnInterruptAfterTheValidatorEndedStopsTheSubmission) {
  NEED_SANDBOX();
  Boxes boxes(3);
  InteractiveRequest q = request(boxes, "spin_on_eof", "one");
  q.submission.limits.cpu_s = 20;
  kit::Pipe cancel;
  ASSERT_TRUE(kit::make_pipe(cancel, O_CLOEXEC));
  q.submission.cancel_fd = cancel.read.get();
  // The interrupt comes once the validator has written its verdict's message, its last act.
  const std::string message = boxes.validator.path + "/feedback/judgemessage.txt";
  std::thread interrupt([&] {
    for (int i = 0; i < 6000 && access(message.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(write(cancel.write.get(), "x", 1), 1);
  });
  const InteractiveResult r = kit::icpc::run_interactive(q);
  interrupt.join();
  EXPECT_EQ(r.validator.code, 42) << kit::describe(r.validator);
  EXPECT_TRUE(r.cancelled);
  EXPECT_STREQ(kit::status_word(r.submission.ended), kit::status_word(Ended::cancelled))
      << kit::describe(r.submission);
  kit::sandbox::finish();
}

RunResult exited(int code, double cpu = 0.1) {
  RunResult r;
  r.ended = Ended::exited;
  r.code = code;
  r.cpu_s = cpu;
  return r;
}
RunResult ended(Ended e) {
  RunResult r;
  r.ended = e;
  r.signal = e == Ended::signal ? 11 : 9;
  return r;
}

// The order of the rules, where two could apply.
TEST(InteractiveVerdict, RulesInOrder) {
  struct Row {
    const char* name;
    RunResult submission, validator;
    bool validator_first;
    Verdict verdict;
  };
  const std::vector<Row> rows = {
      {"validator_je_before_tle", ended(Ended::cpu_limit), exited(0), false, Verdict::JE},
      {"validator_signal_before_rte", ended(Ended::signal), ended(Ended::signal), true, Verdict::JE},
      {"validator_limit_is_je", exited(0), ended(Ended::memory_limit), false, Verdict::JE},
      {"wa_first_before_tle", ended(Ended::wall_limit), exited(43), true, Verdict::WA},
      {"wa_first_before_rte", ended(Ended::signal), exited(43), true, Verdict::WA},
      {"wa_after_rte_is_rte", ended(Ended::signal), exited(43), false, Verdict::RTE},
      {"accepted_first_then_tle", ended(Ended::wall_limit), exited(42), true, Verdict::TLE},
      {"accepted_first_then_rte", exited(3), exited(42), true, Verdict::RTE},
      {"cpu_over_limit_is_tle", exited(0, 1.2), exited(42), false, Verdict::TLE},
      {"memory_is_mle", ended(Ended::memory_limit), exited(42), false, Verdict::MLE},
      {"both_stopped_at_the_cap_is_tle", ended(Ended::wall_limit), ended(Ended::wall_limit), false, Verdict::TLE},
      {"validator_alone_at_the_cap_is_je", exited(0), ended(Ended::wall_limit), false, Verdict::JE},
      {"sandbox_failure_is_je", ended(Ended::sandbox_error), exited(42), false, Verdict::JE},
      {"accepted", exited(0), exited(42), false, Verdict::AC},
      {"wrong", exited(0), exited(43), false, Verdict::WA},
  };
  for (const Row& row : rows) {
    InteractiveResult r;
    r.submission = row.submission;
    r.validator = row.validator;
    r.validator_first = row.validator_first;
    kit::icpc::judge_interaction(r, 1.0, 2.0);
    EXPECT_STREQ(verdict_name(r.verdict), verdict_name(row.verdict)) << row.name;
    EXPECT_EQ(r.why.empty(), row.verdict != Verdict::JE) << row.name << ": " << r.why;
  }
}

}  // namespace
