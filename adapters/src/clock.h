// Seconds on the monotonic clock, for time limits and for pacing a watch.
#pragma once

#include <time.h>

namespace adapter {

inline double seconds_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace adapter
