/*
 * Runs two callables at once, handing the helper thread's exception to the caller through an
 * exception_ptr read only after the join.
 */
#include "tavrod/lists/sort_threads.h"

#include <exception>
#include <system_error>
#include <thread>

void run_in_parallel(const std::function<void()>& first, const std::function<void()>& second) {
  std::exception_ptr second_failed;
  std::thread helper;
  try {
    helper = std::thread([&second, &second_failed] {
      try {
        second();
      } catch (...) {
        second_failed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    first();
    second();
    return;
  }
  try {
    first();
  } catch (...) {
    // Unwinding past a joinable std::thread would call std::terminate; if `second` threw too, its
    // exception is dropped.
    helper.join();
    throw;
  }
  helper.join();
  if (second_failed) {
    std::rethrow_exception(second_failed);
  }
}
