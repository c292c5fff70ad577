// Two pieces of the sort's work at once, on the two cores a BBS machine
// has at least.
#pragma once

#include <functional>

/// Runs `first` here and `second` on a thread of its own, and returns when
/// both are done. Without a thread to be had they run one after the other.
/// An exception of either (bad_alloc) comes out here once both are done.
void run_in_parallel(const std::function<void()>& first, const std::function<void()>& second);
