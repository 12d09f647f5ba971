// Helpers of the tests where several users write one table with its index
// files: each index format as a set of files and tags over the table
// (ID N8, NAME C10), a user as a table handler opened shared under a lock
// protocol, work run in a forked process, and the check of every tag
// afterwards (the tree checker over the file's bytes, and a walk that must
// be a sort of the table's values).
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/handler/gso_dbhandler.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/index_walk.h"
#include "tests/support/temp_dir.h"

namespace shared_users_test {

struct TagDef {
  std::string file;  // index file holding the tag
  std::string tag;
  std::string key;
};

struct Format {
  std::string name;  // CDX, MDX, NDX, NTX
  std::vector<TagDef> tags;
  // The index files, as gsIndex takes them.
  std::string list() const {
    std::vector<std::string> files;
    for (const TagDef& t : tags)
      if (std::find(files.begin(), files.end(), t.file) == files.end()) files.push_back(t.file);
    std::string out;
    for (const std::string& f : files) out += (out.empty() ? "" : ",") + f;
    return out;
  }
};

inline std::vector<Format> formats() {
  return {{"CDX", {{"t.cdx", "ID", "ID"}, {"t.cdx", "NAME", "UPPER(NAME)"}}},
          {"MDX", {{"t.mdx", "ID", "ID"}, {"t.mdx", "NAME", "UPPER(NAME)"}}},
          {"NDX", {{"id.ndx", "ID", "ID"}, {"name.ndx", "NAME", "UPPER(NAME)"}}},
          {"NTX", {{"id.ntx", "ID", "ID"}, {"name.ntx", "NAME", "UPPER(NAME)"}}}};
}

struct Protocol {
  engine::GSsetLokProtocol protocol;
  const char* name;
};

inline std::vector<Protocol> protocols() {
  using engine::GSsetLokProtocol;
  return {{GSsetLokProtocol::Default, "Default"},
          {GSsetLokProtocol::DB4Lock, "DB4Lock"},
          {GSsetLokProtocol::ClipLock, "ClipLock"},
          {GSsetLokProtocol::FoxLock, "FoxLock"}};
}

inline const char* kTable = "t.dbf";

// The table with `ids` as records (NAME "N<id>") and every tag of the
// format built over it.
inline void create_table(const testing_support::TempDir& dir, const Format& format,
                         const std::vector<int>& ids = {}) {
  std::vector<std::string> rows;
  for (int id : ids) {
    std::string idtext = std::to_string(id);
    std::string name = "N" + idtext;
    name.resize(10, ' ');
    rows.push_back(std::string(8 - idtext.size(), ' ') + idtext + name);
  }
  table_testing::write_table(dir.file(kTable), engine::kVersionDBase3,
                             {{"ID", 'N', 8, 0}, {"NAME", 'C', 10}}, rows);
  engine::GSO_dBHandler t(dir.file(kTable), "", true, false);
  for (const TagDef& d : format.tags)
    t.gsIndexTo(d.file, d.tag, d.key, "", engine::GSsetIndexUnique::Duplicates,
                engine::GSsetSortStatus::Ascending);
  t.gsCloseDiskFile();
}

// What a test asks of the other user, in this process or in another one.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void append(int id) = 0;
  // False when another user holds the record.
  virtual bool set_id(int32_t rec, int id) = 0;
  virtual bool set_deleted(int32_t rec, bool deleted) = 0;
};

// One user: the table opened shared under a protocol, ordered by ID.
class User : public Writer {
 public:
  User(const testing_support::TempDir& dir, const Format& format, engine::GSsetLokProtocol p,
       bool read_locks = false)
      : t(std::make_unique<engine::GSO_dBHandler>(dir.file(kTable), "", true, true)) {
    t->gsSetLockProtocol(p);
    t->UseReadLockIndex = read_locks;
    t->gsIndex(format.list(), "ID");
  }

  void append(int id, const std::string& name) {
    t->gsBlank();
    t->gsNumberPut("ID", id);
    t->gsStringPut("NAME", name);
    t->gsAppend();
  }
  void append(int id) override { append(id, "N" + std::to_string(id)); }

  // Rewrites record `rec` under its record lock: new ID and NAME, or the
  // delete flag flipped. False when another user holds the record.
  bool edit(int32_t rec, const std::function<void(engine::GSO_dBHandler&)>& change) {
    t->gsGetRec(rec);
    if (!t->gsRLock()) return false;
    try {
      t->gsGetRec(rec);  // as it stands now that it is ours
      change(*t);
      t->gsPutRec(rec);
    } catch (...) {
      t->gsLockOff();
      throw;
    }
    t->gsLockOff();
    return true;
  }
  bool set_id(int32_t rec, int id) override {
    return edit(rec, [&](engine::GSO_dBHandler& h) {
      h.gsNumberPut("ID", id);
      h.gsStringPut("NAME", "N" + std::to_string(id));
    });
  }
  bool set_deleted(int32_t rec, bool deleted) override {
    return edit(rec, [&](engine::GSO_dBHandler& h) {
      if (deleted)
        h.gsDeleteRec();
      else
        h.gsUndelete();
    });
  }

  // The IDs of the records a walk in ID order gives, from the current
  // record on (its own ID first) in the direction given.
  std::vector<int> ids_from_here(bool forward) {
    std::vector<int> out;
    while (!t->File_EOF && !t->File_TOF) {
      out.push_back(static_cast<int>(t->gsNumberGet("ID")));
      t->gsGetRec(forward ? engine::recNext : engine::recPrevious);
    }
    return out;
  }
  int id() { return static_cast<int>(t->gsNumberGet("ID")); }

  std::unique_ptr<engine::GSO_dBHandler> t;
};

// Starts `work` in a forked process and returns at once; wait_child
// collects it.
inline pid_t start_forked(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child %d: %s\n", static_cast<int>(getpid()), e.what());
      code = 2;
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  return pid;
}

// The exit code of a child start_forked began: 0 when its work returned
// normally, 2 on an exception, 3 when it died otherwise.
inline int wait_child(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 3;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

// Runs `work` in a forked process; wait_child's exit code.
inline int run_forked(const std::function<void()>& work) { return wait_child(start_forked(work)); }

// A user in a forked process that does each step when the test asks and
// answers when it is done, so the changes of two processes interleave in
// the order the test gives.
class Peer : public Writer {
 public:
  Peer(const testing_support::TempDir& dir, const Format& format, engine::GSsetLokProtocol p) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair failed");
    pid_ = start_forked([&] {
      close(ends[0]);
      serve(User(dir, format, p), ends[1]);
    });
    close(ends[1]);
    channel_ = ends[0];
  }
  ~Peer() override { finish(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void append(int id) override {
    if (ask({kAppend, 0, id}) != 1) ADD_FAILURE() << "the other process failed to append " << id;
  }
  bool set_id(int32_t rec, int id) override { return ask({kSetId, rec, id}) == 1; }
  bool set_deleted(int32_t rec, bool deleted) override {
    return ask({kSetDeleted, rec, deleted ? 1 : 0}) == 1;
  }

  // Ends the other process; its exit code (wait_child).
  int finish() {
    if (pid_ <= 0) return code_;
    // Said, not left to the end of the channel: another child may hold a
    // copy of this end.
    const Step quit{kQuit, 0, 0};
    send(channel_, &quit, sizeof quit, MSG_NOSIGNAL);
    close(channel_);
    code_ = wait_child(pid_);
    pid_ = -1;
    return code_;
  }

 private:
  enum Op : int32_t { kAppend, kSetId, kSetDeleted, kQuit };
  struct Step {
    int32_t op, rec, value;
  };

  // -1 when the other process failed or is gone.
  int32_t ask(const Step& step) {
    int32_t answer = -1;
    // MSG_NOSIGNAL: a peer that died makes the step fail, not this process.
    if (pid_ <= 0 || send(channel_, &step, sizeof step, MSG_NOSIGNAL) != sizeof step ||
        recv(channel_, &answer, sizeof answer, MSG_WAITALL) != sizeof answer)
      return -1;
    return answer;
  }

  static void serve(User&& user, int channel) {
    Step step;
    while (recv(channel, &step, sizeof step, MSG_WAITALL) == sizeof step && step.op != kQuit) {
      int32_t answer = 1;
      try {
        if (step.op == kAppend) user.append(step.value);
        if (step.op == kSetId) answer = user.set_id(step.rec, step.value) ? 1 : 0;
        if (step.op == kSetDeleted) answer = user.set_deleted(step.rec, step.value != 0) ? 1 : 0;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "other process: %s\n", e.what());
        answer = -1;
      }
      if (send(channel, &answer, sizeof answer, MSG_NOSIGNAL) != sizeof answer) break;
    }
  }

  pid_t pid_ = -1;
  int channel_ = -1;
  int code_ = 3;
};

// Each record's ID, NAME (trimmed, upper case) and delete flag.
struct TableValues {
  std::vector<int> ids;
  std::vector<std::string> names;  // trimmed, upper case
  std::vector<bool> deleted;
};

inline TableValues read_values(const testing_support::TempDir& dir) {
  engine::GSO_dBHandler t(dir.file(kTable), "", false, true);
  TableValues v;
  for (int32_t r = 1; r <= t.NumRecs; ++r) {
    t.gsGetRec(r);
    v.ids.push_back(static_cast<int>(t.gsNumberGet("ID")));
    std::string n = t.gsFieldGet("NAME");
    while (!n.empty() && n.back() == ' ') n.pop_back();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    v.names.push_back(n);
    v.deleted.push_back(t.gsDelFlag());
  }
  return v;
}

// Problems of one tag's tree, read from the file's bytes (CDX: through the
// engine's pages); "" when sound.
inline std::string tree_problems(const testing_support::TempDir& dir, const Format& format,
                                 const TagDef& def, engine::GSobjIndexTag& tag) {
  if (format.name == "CDX") return index_test::check_tree(tag);
  const std::string bytes = testing_support::read_file(dir.file(def.file));
  testing_support::IndexWalk walk;
  if (format.name == "MDX") walk = testing_support::walk_mdx_tag(bytes, def.tag);
  if (format.name == "NDX") walk = testing_support::walk_ndx_file(bytes);
  if (format.name == "NTX") walk = testing_support::walk_ntx_file(bytes);
  return testing_support::describe(walk);
}

// Problems of a walk through the tag `tag` (ID or NAME) that gave
// `records`: each record of the table once, in the order of its values.
// One a line, "" when none.
inline std::string walk_problems(const std::string& tag, const std::vector<int32_t>& records,
                                 const TableValues& values) {
  std::string problems;
  std::vector<int32_t> sorted_records = records;
  std::sort(sorted_records.begin(), sorted_records.end());
  std::vector<int32_t> every(values.ids.size());
  for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int32_t>(i + 1);
  if (sorted_records != every)
    problems += tag + ": walk gives " + std::to_string(records.size()) + " entries for " +
                std::to_string(every.size()) + " records\n";
  bool ordered = true;
  for (size_t i = 1; i < records.size() && ordered; ++i) {
    const size_t a = static_cast<size_t>(records[i - 1] - 1),
                 b = static_cast<size_t>(records[i] - 1);
    if (a >= every.size() || b >= every.size()) break;
    ordered = tag == "ID" ? values.ids[a] <= values.ids[b] : values.names[a] <= values.names[b];
  }
  if (!ordered) problems += tag + ": walk is not a sort of the values\n";
  return problems;
}

// Opens the table alone and checks every tag: a sound tree, and a walk in
// tag order that visits every record once, its values in sorted order.
// Returns the problems found, one a line ("" when none).
inline std::string check_all_tags(const testing_support::TempDir& dir, const Format& format) {
  const TableValues values = read_values(dir);
  engine::GSO_dBHandler t(dir.file(kTable), "", true, false);
  t.gsIndex(format.list(), "ID");
  std::string problems;
  for (const TagDef& def : format.tags) {
    engine::GSobjIndexTag* tag = nullptr;
    for (int n = 1; !tag && n <= engine::GSO_dBHandler::kMaxIndexFiles; ++n)
      if (engine::GSobjIndexFile* ix = t.index_file(n)) tag = ix->TagByName(def.tag);
    if (!tag) {
      problems += def.tag + ": no such tag\n";
      continue;
    }
    const std::string tree = tree_problems(dir, format, def, *tag);
    if (!tree.empty()) problems += def.tag + ": " + tree + "\n";
    std::vector<int32_t> records;
    for (int32_t r = tag->KeyRead(engine::kReadFirst); r != 0; r = tag->KeyRead(engine::kReadNext))
      records.push_back(r);
    problems += walk_problems(def.tag, records, values);
  }
  return problems;
}

// The IDs a fresh user reads walking the ID tag forward (or backward).
inline std::vector<int> fresh_walk(const testing_support::TempDir& dir, const Format& format,
                                   bool forward = true) {
  User u(dir, format, engine::GSsetLokProtocol::Default);
  u.t->gsGetRec(forward ? engine::recFirst : engine::recLast);
  return u.ids_from_here(forward);
}

}  // namespace shared_users_test
