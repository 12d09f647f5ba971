// Time services: sleeping, a monotonic millisecond tick and the local
// wall-clock time broken into fields. Safe from any thread.
#pragma once

#include <cstdint>

namespace platform {

// Suspends the calling thread for `milliseconds`.
void sleep_ms(unsigned milliseconds);

// Milliseconds from an arbitrary fixed point; never goes backwards.
uint64_t tick_count_ms();

struct LocalTime {
  int year, month, day;  // month 1..12, day 1..31
  int hour, minute, second, millisecond;
};

// The local wall-clock time now.
LocalTime local_now();

}  // namespace platform
