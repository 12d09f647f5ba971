/*
 * Holds one countdown and one running call count per operation: fail_nth arms the countdown,
 * should_fail counts a call and steps it, and reset disarms without clearing the counts.
 */
#include "platform/fault_seam.h"

namespace platform::fault_seam {
namespace {

struct Countdown {
  int remaining = 0;  // 0: disarmed
  bool sticky = false;
  bool failing = false;
};

Countdown countdowns[5];
long counted[5];

}  // namespace

void fail_nth(Op op, int n, bool from_then_on) {
  Countdown& c = countdowns[static_cast<int>(op)];
  c.remaining = n > 0 ? n : 1;
  c.sticky = from_then_on;
  c.failing = false;
}

void reset() {
  for (Countdown& c : countdowns) c = Countdown{};
}

long calls(Op op) { return counted[static_cast<int>(op)]; }

bool should_fail(Op op) {
  ++counted[static_cast<int>(op)];
  Countdown& c = countdowns[static_cast<int>(op)];
  if (c.failing) return true;
  if (c.remaining == 0) return false;
  // Armed with n = 3, remaining goes 2, 1, 0 and the third call fails.
  if (--c.remaining > 0) return false;
  c.failing = c.sticky;
  return true;
}

}  // namespace platform::fault_seam
