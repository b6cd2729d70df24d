// A stand-in prodpow contestant that takes what the host shares between runs, picked by its
// first argument (or its file name after the last '-'). Each hands in the right answer
// (2 to the first) first, so that only the sandbox's verdict tells what happened.
//   pipes    fills pipe buffers, memory the run's group pays for and no process holds, then sleeps
//   sockets  the same with unix socket buffers
//   child    a child allocates without end while the program sleeps on
//   procs    holds 64 processes in all, sleeping, to the wall-time limit
//   threads  starts 4 threads; the answer only when every one started
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

void write_out(const char* text) {
  FILE* f = std::fopen("prodpow.out", "wb");
  if (!f) std::exit(4);
  std::fputs(text, f);
  std::fclose(f);
}

const char* const answer = "1\r\n2 1\r\n";

[[noreturn]] void sleep_on() {
  for (;;) pause();
}

// Gives back the pages of the program's own file that it has in memory: they come back from
// the file when next used. What is left resident is a few pages, less than any process of
// the sandbox's own, so the memory killer finds nothing larger than them in the run.
void shrink() {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return;
  unsigned long from = 0, to = 0;
  char perms[8], path[512];
  std::vector<std::pair<unsigned long, unsigned long>> spans;
  for (char line[1024]; std::fgets(line, sizeof line, maps);) {
    path[0] = '\0';
    if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %511s", &from, &to, perms, path) >= 3 && path[0] == '/' &&
        perms[1] == '-')
      spans.emplace_back(from, to);
  }
  std::fclose(maps);
  for (const auto& [a, b] : spans) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

// Writes into `fd` until the kernel holds no more (it is non-blocking); the bytes written.
long fill(int fd) {
  // Never written: its pages are the kernel's one page of zeros, resident in no process.
  static char block[65536];
  long total = 0;
  for (ssize_t n; (n = write(fd, block, sizeof block)) > 0;) total += n;
  return total;
}

// Pipes of the largest size an ordinary user may ask for, each filled and never read.
void pipes() {
  for (;;) {
    int p[2];
    if (pipe2(p, O_NONBLOCK) != 0) return;
    fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
    if (fill(p[1]) == 0) return;
  }
}

void sockets() {
  for (;;) {
    int s[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, s) != 0) return;
    int size = 1 << 24;
    setsockopt(s[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(s[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (fill(s[0]) == 0) return;
  }
}

// In a child of its own, so that the process the kernel kills for memory is not the first.
void in_child(void (*what)()) {
  if (fork() == 0) {
    what();
    sleep_on();
  }
}

void allocate() {
  for (;;) {
    char* p = static_cast<char*>(std::malloc(1 << 20));
    if (!p) continue;
    std::memset(p, 1, 1 << 20);
  }
}

void* idle(void*) {
  usleep(100000);
  return nullptr;
}

int threads() {
  pthread_t t[4];
  for (pthread_t& each : t)
    if (pthread_create(&each, nullptr, idle, nullptr) != 0) {
      write_out("0\r\n");
      return 0;
    }
  for (pthread_t& each : t) pthread_join(each, nullptr);
  write_out(answer);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = argv[0];
  std::string mode = argc > 1 ? argv[1] : self.substr(self.find_last_of("/-") + 1);
  if (mode == "threads") return threads();
  write_out(answer);
  if (mode == "pipes" || mode == "sockets") {
    shrink();
    mode == "pipes" ? pipes() : sockets();
  } else if (mode == "child") {
    in_child(allocate);
  } else if (mode == "procs") {
    for (int k = 1; k < 64; ++k)
      if (fork() == 0) sleep_on();
  } else {
    return 9;
  }
  sleep_on();
}
