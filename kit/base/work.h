// Work begun beside the caller's own, for the steps that mostly wait on the kernel or a disk.
#pragma once

#include <future>
#include <system_error>
#include <type_traits>

namespace kit {

// `work` begun in a thread of its own, where one can be had; else done when its result is
// taken.
template <class F>
std::future<std::invoke_result_t<F>> begin_work(F work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, work);
  }
}

}  // namespace kit
