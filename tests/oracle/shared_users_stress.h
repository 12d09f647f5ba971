// Several processes working one shared table with its index files at once:
// appends, key changes, renames, deletes and recalls, seeks and walks in
// both directions through each tag. Each process owns the records it
// appended (only it changes their keys), so what it knows of them must hold
// whatever the others do: a seek of an owned key finds its record, a walk
// gives every owned record once and in key order, the record number after
// an append names the new record. Delete flags are flipped by everyone on a
// few shared records, so record locks meet too. Every lock is tried once;
// a refusal is counted and the step tried again.
//
// Afterwards the table must hold every record each process committed, as it
// committed it; the tags are checked by the caller.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/index/gsobj_index.h"
#include "platform/exception.h"
#include "tests/engine/index/shared_users_test_support.h"

namespace shared_users_stress {

using shared_users_test::Format;
using shared_users_test::User;

struct Plan {
  int processes = 3;
  int operations = 200;  // per process
  double seconds = 0;    // when above 0: each process works this long instead
  // One more process takes every index lock and a record lock mid-way and
  // is killed while it holds them.
  bool kill_one = false;
  // With kill_one: killed at a random instant of its work instead, maybe in
  // the middle of a write (the long run only: a half-written change of an
  // index file is not repaired by anyone).
  bool kill_anywhere = false;
  // Reads under the index read locks. Without them a read may meet a change
  // another process is in the middle of writing (the long run counts what
  // that gives).
  bool read_locks = true;
  unsigned seed = 1;
};

struct Figures {
  int64_t operations = 0;
  int64_t lock_conflicts = 0;  // lock attempts refused (index, record)
  int64_t mismatches = 0;      // what a process found wrong while working
  std::string problems;        // those findings and the table's, one a line
};

namespace detail {

// A lock retried this often without success was never freed.
constexpr int kMaxLockTries = 20000;

struct Owned {
  int id = 0;
  char prefix = 'N';  // NAME is prefix + ID
};

class Worker {
 public:
  Worker(const testing_support::TempDir& dir, const Format& format,
         engine::GSsetLokProtocol protocol, int slot, int slots, unsigned seed, bool read_locks)
      : user_(dir, format, protocol, read_locks), slot_(slot), slots_(slots), rng_(seed) {
    // One attempt per index lock: a refusal throws, is counted and retried
    // here rather than waited out inside the engine.
    for (int n = 1; n <= engine::GSO_dBHandler::kMaxIndexFiles; ++n)
      if (engine::GSobjIndexFile* ix = user_.t->index_file(n); ix && ix->DiskFile) {
        ix->DiskFile->dfAccessMiliSeconds = 1;
        ix->DiskFile->dfAccessMSecDelay = 1;
      }
  }

  // One random step.
  void step() {
    ++figures_.operations;
    const unsigned roll = rng_() % 100;
    if (roll < 30 || owned_.empty())
      append();
    else if (roll < 42)
      change_key();
    else if (roll < 52)
      rename();
    else if (roll < 60)
      flip_deleted();
    else if (roll < 75)
      seek();
    else
      walk(rng_() % 4 != 0 ? "ID" : "NAME", rng_() % 2 == 0, rng_() % 5 == 0);
  }

  // Takes every index lock and the first record's lock and keeps them.
  void hold_locks() {
    retry([&] { user_.t->gsLockIndexes(); });
    user_.t->gsGetRec(1);
    while (!user_.t->gsRLock()) usleep(1000);
  }

  // Figures, findings, then each owned record as "rec id prefix".
  void report(const std::string& path) const {
    std::ofstream out(path);
    out << figures_.operations << ' ' << figures_.lock_conflicts << ' ' << figures_.mismatches
        << '\n';
    for (const std::string& p : findings_) out << "! " << p << '\n';
    for (const auto& [rec, o] : owned_) out << rec << ' ' << o.id << ' ' << o.prefix << '\n';
  }

 private:
  int new_id() { return ++serial_ * slots_ + slot_; }

  void found(const std::string& what) {
    ++figures_.mismatches;
    if (findings_.size() < 20) findings_.push_back("process " + std::to_string(slot_) + ": " + what);
  }

  // Runs `work` until no lock refuses it.
  template <typename Work>
  void retry(Work work) {
    for (int tries = 0;; ++tries) {
      try {
        work();
        return;
      } catch (const platform::Exception& e) {
        if (std::strncmp(e.what(), "Can not Lock file", 17) != 0 || tries >= kMaxLockTries) throw;
        ++figures_.lock_conflicts;
        usleep(200 + rng_() % 800);
      }
    }
  }

  // Runs an edit under its record's lock until the record is ours.
  template <typename Edit>
  void edit(Edit edit_once) {
    for (int tries = 0;; ++tries) {
      bool done = false;
      retry([&] { done = edit_once(); });
      if (done) return;
      if (tries >= kMaxLockTries) throw std::runtime_error("a record lock was never freed");
      ++figures_.lock_conflicts;
      usleep(200 + rng_() % 800);
    }
  }

  int32_t random_owned() {
    auto it = owned_.begin();
    std::advance(it, static_cast<long>(rng_() % owned_.size()));
    return it->first;
  }

  void append() {
    const int id = new_id();
    retry([&] { user_.append(id); });
    const int32_t rec = user_.t->RecNumber;
    owned_[rec] = {id, 'N'};
    retry([&] { user_.t->gsGetRec(rec); });
    if (user_.id() != id)
      found("after appending " + std::to_string(id) + " the record number " +
            std::to_string(rec) + " names ID " + std::to_string(user_.id()));
  }

  void change_key() {
    const int32_t rec = random_owned();
    Owned& o = owned_[rec];
    const int id = new_id();
    edit([&] {
      return user_.edit(rec, [&](engine::GSO_dBHandler& h) {
        h.gsNumberPut("ID", id);
        h.gsStringPut("NAME", o.prefix + std::to_string(id));
      });
    });
    o.id = id;
  }

  void rename() {
    const int32_t rec = random_owned();
    Owned& o = owned_[rec];
    const char prefix = o.prefix == 'N' ? 'M' : 'N';
    edit([&] {
      return user_.edit(rec, [&](engine::GSO_dBHandler& h) {
        h.gsStringPut("NAME", prefix + std::to_string(o.id));
      });
    });
    o.prefix = prefix;
  }

  void flip_deleted() {
    const int32_t count = user_.t->NumRecs;
    if (count < 1) return;
    const int32_t rec = 1 + static_cast<int32_t>(rng_() % static_cast<unsigned>(std::min(count, 8)));
    edit([&] {
      return user_.edit(rec, [&](engine::GSO_dBHandler& h) {
        if (h.gsDelFlag())
          h.gsUndelete();
        else
          h.gsDeleteRec();
      });
    });
  }

  void seek() {
    const int32_t rec = random_owned();
    const int id = owned_[rec].id;
    bool ok = false;
    retry([&] {
      ok = user_.t->gsLocateRecord("ID", platform::Variant(id), false, false, 0);
    });
    if (!ok || user_.t->RecNumber != rec)
      found("a seek of ID " + std::to_string(id) + " gave record " +
            std::to_string(ok ? user_.t->RecNumber : 0) + " for " + std::to_string(rec));
  }

  // Walks a tag from its first or last entry (whole) or from an owned
  // record for a few steps.
  void walk(const std::string& tag, bool forward, bool whole) {
    engine::GSO_dBHandler& t = *user_.t;
    retry([&] { t.gsSetTagTo(tag, false); });
    int32_t start = 0;
    if (whole) {
      retry([&] { t.gsGetRec(forward ? engine::recFirst : engine::recLast); });
    } else {
      start = random_owned();
      retry([&] { t.gsGetRec(start); });
    }
    std::map<int32_t, int> seen;
    std::string last_key;
    bool have_last = false;
    for (int steps = 0; !t.File_EOF && !t.File_TOF && (whole || steps < 20); ++steps) {
      const int32_t rec = t.RecNumber;
      if (const auto it = owned_.find(rec); it != owned_.end()) {
        if (++seen[rec] == 2)
          found("a walk through " + tag + " gave record " + std::to_string(rec) + " twice");
        const Owned& o = it->second;
        if (user_.id() != o.id)
          found("record " + std::to_string(rec) + " reads ID " + std::to_string(user_.id()) +
                " for " + std::to_string(o.id));
        const std::string key = tag == "ID" ? order_text(o.id) : o.prefix + std::to_string(o.id);
        if (have_last && (forward ? key < last_key : key > last_key))
          found("a walk through " + tag + " gave " + key + " after " + last_key);
        last_key = key;
        have_last = true;
      }
      retry([&] { t.gsGetRec(forward ? engine::recNext : engine::recPrevious); });
    }
    if (whole)
      for (const auto& [rec, o] : owned_)
        if (!seen.count(rec))
          found("a walk through " + tag + " missed record " + std::to_string(rec));
    retry([&] { t.gsSetTagTo("ID", false); });
  }

  // IDs as text that sorts as the numbers do.
  static std::string order_text(int id) {
    std::string s = std::to_string(id);
    return std::string(12 - s.size(), '0') + s;
  }

  User user_;
  int slot_, slots_, serial_ = 0;
  std::mt19937 rng_;
  std::map<int32_t, Owned> owned_;
  Figures figures_;
  std::vector<std::string> findings_;
};

// Waits until `count` processes have said so in the shared word; a process
// that failed before it could say so ends the wait after a minute.
inline void wait_for_all(int* said, int count) {
  for (int waited = 0; __atomic_load_n(said, __ATOMIC_SEQ_CST) < count && waited < 60000; ++waited)
    usleep(1000);
}

inline std::string report_path(const testing_support::TempDir& dir, int slot) {
  return dir.file("worker" + std::to_string(slot) + ".txt");
}

// Adds a worker's report to the figures; checks its records in the table.
inline void collect(const std::string& path, int slot, int slots,
                    const shared_users_test::TableValues& values, Figures& figures) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) {
    figures.problems += "process " + std::to_string(slot) + " left no report\n";
    return;
  }
  std::istringstream head(line);
  int64_t ops = 0, conflicts = 0, mismatches = 0;
  head >> ops >> conflicts >> mismatches;
  figures.operations += ops;
  figures.lock_conflicts += conflicts;
  figures.mismatches += mismatches;
  std::map<int32_t, Owned> owned;
  while (std::getline(in, line)) {
    if (line.rfind("! ", 0) == 0) {
      figures.problems += line.substr(2) + "\n";
      continue;
    }
    std::istringstream row(line);
    int32_t rec = 0;
    Owned o;
    row >> rec >> o.id >> o.prefix;
    owned[rec] = o;
  }
  // Its records hold what it last wrote; no other record carries its IDs.
  for (size_t i = 0; i < values.ids.size(); ++i) {
    const auto rec = static_cast<int32_t>(i + 1);
    const auto it = owned.find(rec);
    const bool its_id = values.ids[i] % slots == slot;
    if (it == owned.end()) {
      if (its_id)
        figures.problems += "record " + std::to_string(rec) + " holds ID " +
                            std::to_string(values.ids[i]) + " that process " +
                            std::to_string(slot) + " did not leave there\n";
      continue;
    }
    const std::string name = it->second.prefix + std::to_string(it->second.id);
    if (values.ids[i] != it->second.id || values.names[i] != name)
      figures.problems += "record " + std::to_string(rec) + " holds " +
                          std::to_string(values.ids[i]) + " " + values.names[i] + " for " +
                          std::to_string(it->second.id) + " " + name + "\n";
  }
  for (const auto& [rec, o] : owned)
    if (rec < 1 || static_cast<size_t>(rec) > values.ids.size())
      figures.problems += "record " + std::to_string(rec) + " of process " +
                          std::to_string(slot) + " is missing\n";
}

}  // namespace detail

// Runs the plan on the table in `dir` (made by create_table); returns the
// figures with every problem the processes and the table showed.
inline Figures run(const testing_support::TempDir& dir, const Format& format,
                   engine::GSsetLokProtocol protocol, const Plan& plan) {
  const int slots = plan.processes + (plan.kill_one ? 1 : 0);
  // Words the processes share: [0] is set when the one to be killed holds its
  // locks; [1] counts the processes that have opened the table.
  auto* shared = static_cast<int*>(
      mmap(nullptr, 2 * sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  volatile int* holding = &shared[0];
  int* opened = &shared[1];
  *holding = 0;
  *opened = 0;
  std::vector<pid_t> pids;
  for (int slot = 0; slot < slots; ++slot) {
    const bool doomed = plan.kill_one && slot == plan.processes;
    pids.push_back(shared_users_test::start_forked([&, slot, doomed] {
      detail::Worker w(dir, format, protocol, slot, slots, plan.seed * 101 + slot,
                       plan.read_locks);
      // Nobody works before everyone has opened the table: an opening waits
      // for the index locks within the engine's budget, and three busy peers
      // on a loaded machine can keep it from them for longer than that.
      __atomic_add_fetch(opened, 1, __ATOMIC_SEQ_CST);
      detail::wait_for_all(opened, slots);
      const auto start = std::chrono::steady_clock::now();
      const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      };
      for (int n = 0; plan.seconds > 0 ? elapsed() < plan.seconds : n < plan.operations; ++n) {
        if (doomed && !plan.kill_anywhere && n == plan.operations / 4) {
          w.hold_locks();
          *holding = 1;
          pause();
        }
        w.step();
      }
      w.report(detail::report_path(dir, slot));
    }));
  }
  Figures figures;
  if (plan.kill_one) {
    if (plan.kill_anywhere) {
      const double span = plan.seconds > 0 ? plan.seconds : 1;
      const double at = 0.2 + static_cast<double>(std::mt19937(plan.seed)() % 1000) / 1000 * span / 2;
      usleep(static_cast<useconds_t>(at * 1e6));
    } else {
      // Killed while the others wait for its locks. A process that fails
      // before it holds them ends on its own: waiting for the word then
      // would never end.
      int status = 0;
      bool ended = false;
      while (*holding == 0 && !ended) {
        ended = waitpid(pids.back(), &status, WNOHANG) == pids.back();
        if (!ended) usleep(1000);
      }
      if (ended) {
        figures.problems += "the process to be killed ended before it held its locks\n";
        pids.pop_back();
      } else {
        usleep(20000);
      }
    }
    if (!pids.empty() && static_cast<int>(pids.size()) == slots) {
      kill(pids.back(), SIGKILL);
      shared_users_test::wait_child(pids.back());
      pids.pop_back();
    }
  }
  for (size_t slot = 0; slot < pids.size(); ++slot)
    if (const int code = shared_users_test::wait_child(pids[slot]); code != 0)
      figures.problems += "process " + std::to_string(slot) + " ended with " +
                          std::to_string(code) + "\n";
  munmap(shared, 2 * sizeof(int));
  const shared_users_test::TableValues values = shared_users_test::read_values(dir);
  for (size_t i = 0; i < values.ids.size(); ++i) {
    const std::string id = std::to_string(values.ids[i]);
    if (values.names[i] != "N" + id && values.names[i] != "M" + id)
      figures.problems += "record " + std::to_string(i + 1) + " is torn: " + id + " " +
                          values.names[i] + "\n";
  }
  for (int slot = 0; slot < plan.processes; ++slot)
    detail::collect(detail::report_path(dir, slot), slot, slots, values, figures);
  return figures;
}

}  // namespace shared_users_stress
