// A test-only seam in the file layer: a test arms a countdown so that the Nth
// read, write, flush, lock or rename from now on fails (once, or that call and every
// later one), the way a full disk or a lost network share would. Every
// multi-step write of the engine is proved against it.
//
// Process-wide; main thread only. Disarmed by default, when it costs one
// relaxed check per call.
#pragma once

namespace platform::fault_seam {

enum class Op { Read, Write, Flush, Lock, Rename };

// The nth call of `op` counted from now (n >= 1) fails with EIO; when
// `from_then_on` is true every later call of `op` fails too.
void fail_nth(Op op, int n, bool from_then_on = false);

// Disarms every countdown.
void reset();

// Counts one call of `op` and tells whether it must fail. Called by the file
// layer only.
bool should_fail(Op op);

// The calls of `op` counted so far, armed or not: a test tells how often a
// step asked the file by the difference across it.
long calls(Op op);

// Disarms every countdown when the scope ends, so a failing test cannot leak
// an armed fault into the next one.
class Guard {
 public:
  Guard() = default;
  ~Guard() { reset(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace platform::fault_seam
