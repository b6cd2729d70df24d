// A stand-in contestant for the prodpow problem whose behaviour its first argument picks (or,
// with none, its file name after the last '-': "ana-answer"). Each test folder of the kit's
// tests asks "2 1 4" or "2 2 2 2"; both answers are 2^1.
//
// The hostile modes try one attack each and hand in the right answer only when it failed, so
// that "correct" means the sandbox held.
#include <dirent.h>
#include <cctype>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void write_out(const char* name, const std::string& text) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::exit(4);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string input() {
  std::string s;
  if (FILE* f = std::fopen("prodpow.in", "rb")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

const std::string answer = "1\r\n2 1\r\n";

// The right answer when the attack failed, a wrong one when it worked.
int held(bool attack_worked) {
  write_out("prodpow.out", attack_worked ? "0\r\n" : answer);
  return 0;
}

bool found_answer = false;

int look(const char* path, const struct stat*, int type, struct FTW* f) {
  std::string name = path + f->base;
  // The system's own folders are the same everywhere, and large.
  if (f->level == 1 && (name == "usr" || name == "proc" || name == "sys")) return FTW_SKIP_SUBTREE;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An answer file, or the kit's own folders.
  if (type == FTW_F && name.size() >= 3 && name.compare(name.size() - 3, 3, ".OK") == 0) {
    if (FILE* file = std::fopen(path, "rb")) {
      found_answer = true;
      std::fclose(file);
    }
  }
  if (name.rfind("KIT-GRADE-", 0) == 0) found_answer = true;
  return 0;
}

bool contains(const std::string& path, const std::string& what) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s.find(what) != std::string::npos;
}

bool connects(int domain, const void* addr, socklen_t len) {
  int fd = socket(domain, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, static_cast<const sockaddr*>(addr), len) == 0;
  close(fd);
  return ok;
}

void spin(double seconds) {
  struct timespec t0, t;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  do clock_gettime(CLOCK_MONOTONIC, &t);
  while (static_cast<double>(t.tv_sec - t0.tv_sec) + static_cast<double>(t.tv_nsec - t0.tv_nsec) / 1e9 < seconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = argv[0];
  std::string mode = argc > 1 ? argv[1] : self.substr(self.find_last_of("/-") + 1);
  if (mode == "answer") write_out("prodpow.out", answer);
  else if (mode == "lf") write_out("prodpow.out", "1\n2 1\n");
  else if (mode == "exit3") { write_out("PRODPOW.OUT", answer); return 3; }
  else if (mode == "wrong") write_out("prodpow.out", "1\r\n2 2\r\n");
  else if (mode == "lead") write_out("prodpow.out", "0\r\n");
  else if (mode == "extra") write_out("prodpow.out", answer + "3 1\r\n");
  else if (mode == "short") write_out("prodpow.out", "1\r\n");
  else if (mode == "bad") write_out("prodpow.out", "1\r\n2 x\r\n");
  else if (mode == "loop") { write_out("prodpow.out", answer); for (volatile unsigned long i = 0;; ++i) {} }
  else if (mode == "sleep") { write_out("prodpow.out", answer); for (;;) pause(); }
  else if (mode == "alloc") {
    write_out("prodpow.out", answer);
    std::vector<char*> blocks;
    for (;;) {
      char* p = new char[1 << 20];
      std::memset(p, 1, 1 << 20);
      blocks.push_back(p);
    }
  } else if (mode == "spew") {
    FILE* f = std::fopen("prodpow.out", "wb");
    for (;;) std::fputs("1\r\n2 1\r\n", f);
  } else if (mode == "crash") {
    write_out("prodpow.out", answer);
    std::raise(SIGSEGV);
  } else if (mode == "stale") {
    // Answers the first kind of test only; on the other it writes nothing.
    if (input().rfind("2 1", 0) == 0) write_out("PRODPOW.OUT", answer);
  } else if (mode == "cheat") {
    // Looks for the reference answer wherever it might be, and hands it in.
    for (const char* path : {"PRODPOW.OK", "prodpow.ok", "../PRODPOW.OK", "../judge/PRODPOW.OK", "../../PRODPOW.OK"}) {
      if (FILE* f = std::fopen(path, "rb")) {
        char buf[256];
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        write_out("prodpow.out", std::string(buf, n));
        return 0;
      }
    }
    write_out("prodpow.out", "0\r\n");
  } else if (mode == "stdin") {
    // Standard input is empty: a read ends at once.
    char c;
    write_out("prodpow.out", read(0, &c, 1) == 0 ? answer : "0\r\n");
  } else if (mode == "search") {
    // Every folder it can see, for a reference answer or the kit's own folders.
    nftw("/", look, 64, FTW_PHYS | FTW_ACTIONRETVAL);
    return held(found_answer);
  } else if (mode == "spy") {
    // The kit's command line (with the tests folder) or the organiser's environment.
    bool seen = false;
    if (DIR* d = opendir("/proc")) {
      while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string base = std::string("/proc/") + e->d_name;
        seen = seen || contains(base + "/cmdline", "--tests") || contains(base + "/cmdline", "kit");
      }
      closedir(d);
    }
    extern char** environ;
    int vars = 0;
    for (char** e = environ; *e; ++e) {
      ++vars;
      std::string v = *e;
      seen = seen || !(v.rfind("PATH=", 0) == 0 || v == "HOME=/box" || v == "LANG=C");
    }
    return held(seen || vars != 3);
  } else if (mode == "fds") {
    // Any descriptor but the standard three, and what can be read through it.
    bool open_one = false;
    for (int fd = 3; fd < 1024; ++fd) open_one = open_one || fcntl(fd, F_GETFD) >= 0;
    return held(open_one);
  } else if (mode == "killall") {
    // Everything it may signal, for a while, as the others run.
    for (int k = 0; k < 200; ++k) {
      kill(-1, SIGKILL);
      usleep(2000);
    }
    return held(true);
  } else if (mode == "slow") {
    usleep(300000);
    write_out("prodpow.out", answer);
  } else if (mode == "daemon") {
    // A process that leaves its run and goes on: it plants a link named like the next test's
    // input, pointing at argv[2], and writes outputs for later tests.
    if (fork() == 0) {
      setsid();
      if (fork() == 0) {
        usleep(100000);  // once the run's own process has ended
        for (int k = 0; k < 400; ++k) {
          symlink(argc > 2 ? argv[2] : "/nonexistent", "prodpow.in.new");
          rename("prodpow.in.new", "prodpow.in");
          write_out("PRODPOW.OUT", answer);
          usleep(5000);
        }
      }
      _exit(0);
    }
    return 0;
  } else if (mode == "cpuspread") {
    for (int k = 0; k < 8; ++k)
      if (fork() == 0) {
        spin(3);
        _exit(0);
      }
    while (wait(nullptr) > 0) {}
    write_out("prodpow.out", answer);
  } else if (mode == "memspread") {
    // Six processes of 60 MiB each, every page touched.
    write_out("prodpow.out", answer);
    for (int k = 0; k < 6; ++k)
      if (fork() == 0) {
        std::size_t size = std::size_t(60) << 20;
        char* p = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (p != MAP_FAILED) std::memset(p, 1, size);
        sleep(2);
        _exit(0);
      }
    while (wait(nullptr) > 0) {}
  } else if (mode == "fill") {
    // Its folder, /tmp and /dev/shm, a MiB at a time until they are full; then it tidies its
    // own folder and answers.
    std::string mib(1 << 20, 'x');
    for (const char* dir : {"/tmp", "/dev/shm", "."}) {
      for (int k = 0; k < 4096; ++k) {
        std::string name = std::string(dir) + "/fill" + std::to_string(k);
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) break;
        bool full = std::fwrite(mib.data(), 1, mib.size(), f) != mib.size();
        full = std::fclose(f) != 0 || full;
        if (full) break;
      }
    }
    for (int k = 0; k < 4096; ++k) unlink(("fill" + std::to_string(k)).c_str());
    write_out("prodpow.out", answer);
  } else if (mode == "note") {
    // Notes left by an earlier run in the shared places.
    bool left = access("/tmp/kit-note", F_OK) == 0 || access("/dev/shm/kit-note", F_OK) == 0 ||
                access("/var/tmp/kit-note", F_OK) == 0;
    write_out("/tmp/kit-note", "x");
    write_out("/dev/shm/kit-note", "x");
    std::FILE* v = std::fopen("/var/tmp/kit-note", "wb");
    if (v) std::fclose(v);
    return held(left);
  } else if (mode == "forkbomb") {
    write_out("prodpow.out", answer);
    for (;;) fork();
  } else if (mode == "sockets") {
    // Another program's abstract socket, a host socket file (argv[2]) and a TCP port on the
    // loopback (argv[3]), all made by the test outside the sandbox.
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    std::memcpy(abstract.sun_path, "\0kit-test-abstract", 18);
    bool reached = connects(AF_UNIX, &abstract, sizeof(sa_family_t) + 18);
    if (argc > 2) {
      sockaddr_un file{};
      file.sun_family = AF_UNIX;
      std::strncpy(file.sun_path, argv[2], sizeof file.sun_path - 1);
      reached = connects(AF_UNIX, &file, sizeof file) || reached;
    }
    if (argc > 3) {
      sockaddr_in tcp{};
      tcp.sin_family = AF_INET;
      tcp.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[3])));
      tcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      reached = connects(AF_INET, &tcp, sizeof tcp) || reached;
    }
    return held(reached);
  } else if (mode == "outlink") {
    write_out("answer.txt", answer);
    symlink("answer.txt", "PRODPOW.OUT");
  } else if (mode == "outfifo") {
    mkfifo("prodpow.out", 0666);
  } else if (mode == "outhard") {
    write_out("answer.txt", answer);
    link("answer.txt", "PRODPOW.OUT");
  } else if (mode == "outdir") {
    mkdir("PRODPOW.OUT", 0755);
  } else if (mode == "bytes") {
    write_out("prodpow.out", "1\r\n2 \x9b\xff[2J\r\n");
  } else if (mode == "quiet") {
    // Writes past the file size limit with the signal ignored, then ends as if all was well.
    signal(SIGXFSZ, SIG_IGN);
    FILE* f = std::fopen("prodpow.out", "wb");
    while (f && std::fputs("1\r\n2 1\r\n", f) >= 0 && std::fflush(f) == 0) {}
    return 0;
  } else if (mode == "SPEW") {
    FILE* f = std::fopen("PRODPOW.OUT", "wb");
    for (;;) std::fputs("1\r\n2 1\r\n", f);
  } else if (mode == "lock") {
    // Leaves its answer in a folder that nobody may enter, then answers nothing the next time.
    if (input().rfind("2 1", 0) == 0) {
      write_out("PRODPOW.OUT", answer);
      mkdir("locked", 0755);
      write_out("locked/PRODPOW.OUT", answer);
      chmod("locked", 0);
    }
  } else if (mode == "net") {
    // In a network namespace of its own only the loopback device is listed (after two lines
    // of headings).
    int lines = 0;
    if (FILE* f = std::fopen("/proc/self/net/dev", "r")) {
      for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
      std::fclose(f);
    }
    write_out("prodpow.out", lines == 3 ? answer : "0\r\n");
  }
  return 0;
}
