// The -j workers and the one cancel flag. SIGINT or SIGTERM sets the flag in every process of
// the kit at once (a pipe that they all share becomes readable): a run in progress is ended by
// its runner, no new test or contestant starts, and every worker is done before anything is
// removed.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kit::pool {

// Makes SIGINT and SIGTERM set the cancel flag; once per kit, before any worker starts.
void install_interrupt();
bool cancelled();
// Readable once cancelled; -1 before install_interrupt.
int cancel_fd();

// An open file that is the kit's own and no worker's (the store's lock, the scratch folder's
// owner mark): each worker lets go of its copy as it starts, so that nothing a worker starts
// holds it, and it is let go of the moment the kit ends, however it ends.
void not_in_workers(int fd);

// Runs work(item, slot) for every item from 0 to n - 1, each in a process of its own, at most
// `jobs` at a time; `slot` (0 to jobs - 1) is never shared by two workers running together.
// Returns each item's exit status (-1 for an item never started). It returns only when
// every worker is done: each says so, with its status, as the last thing before it ends, and
// its slot is free from then on, while its process's end (its namespaces and mounts let go of)
// is the kernel's; the kit reaps every worker before it ends. `ended`, when given, is called
// in this process as each worker is done, with its item and exit status.
std::vector<int> run(std::size_t n, int jobs, const std::function<int(std::size_t item, int slot)>& work,
                     const std::function<void(std::size_t item, int status)>& ended = {});

}  // namespace kit::pool
