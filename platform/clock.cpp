/*
 * Sleeping and clock reading over POSIX calls, with every time brought to milliseconds and no
 * state kept between calls.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

void sleep_ms(unsigned milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000),
              static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept remainder back into ts, so a wait broken by a signal resumes
  // rather than starting over; other errors end it.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t tick_count_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

LocalTime local_now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts;
  localtime_r(&ts.tv_sec, &parts);
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

}  // namespace platform
