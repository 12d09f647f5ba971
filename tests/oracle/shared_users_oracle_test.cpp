// Several processes writing one shared table with its index files, under
// each lock protocol: afterwards every tag is a sound tree, our walk and
// Perl's XBase::Index walk give every record once, in the order of the
// table's values. Two processes taking turns in a known order, then a
// bounded stress run of a few processes (one of them killed while it holds
// its locks).
//
// TABULON_STRESS_SECONDS (and TABULON_STRESS_PROCESSES, TABULON_STRESS_SEED)
// turn the stress run into a long one that prints its figures; it is not
// part of the suite's normal run. TABULON_STRESS_KILL_ANYWHERE kills the
// extra process at a random instant instead, maybe in the middle of a write;
// TABULON_STRESS_NO_READ_LOCKS makes the processes read without index locks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "tests/oracle/index_perl_walk.h"
#include "tests/oracle/shared_users_stress.h"

using namespace engine;
using namespace shared_users_test;
using testing_support::TempDir;

namespace {

// Problems of Perl's walk of every tag: each record once, in the order of
// the table's values; "" when none.
std::string perl_walk_problems(const TempDir& dir, const Format& format) {
  const TableValues values = read_values(dir);
  std::string problems;
  for (const TagDef& def : format.tags) {
    const bool tagged = format.name == "CDX" || format.name == "MDX";
    std::vector<int32_t> records;
    for (const auto& [key, rec] : index_oracle::perl_walk(dir.file(def.file), tagged ? def.tag : ""))
      records.push_back(rec);
    const std::string walk = walk_problems(def.tag, records, values);
    if (!walk.empty()) problems += "XBase::Index " + walk;
  }
  return problems;
}

std::string format_name(const testing::TestParamInfo<Format>& info) { return info.param.name; }

class SharedUsersOracle : public testing::TestWithParam<Format> {};

}  // namespace

// Two processes append in turn, change each other's keys and delete, enough
// for pages to split under both.
TEST_P(SharedUsersOracle, TwoProcessesTakingTurnsLeaveEveryTagExact) {
  const Format& format = GetParam();
  for (const Protocol& p : protocols()) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    create_table(dir, format);
    {
      User a(dir, format, p.protocol, true);
      Peer b(dir, format, p.protocol);
      for (int n = 1; n <= 120; ++n) {
        a.append(n * 7 % 240);
        b.append(n * 13 % 240 + 1);
        if (n % 5 == 0) {
          EXPECT_TRUE(b.set_id(2 * n - 7, 1000 - n));
          EXPECT_TRUE(a.set_id(2 * n - 4, n / 2));
          EXPECT_TRUE((n % 2 ? a : static_cast<Writer&>(b)).set_deleted(n, true));
        }
      }
      EXPECT_EQ(b.finish(), 0);
    }
    EXPECT_EQ(check_all_tags(dir, format), "");
    EXPECT_EQ(perl_walk_problems(dir, format), "");
  }
}

TEST_P(SharedUsersOracle, StressOfSeveralProcessesLeavesEveryTagExact) {
  const Format& format = GetParam();
  shared_users_stress::Plan plan;
  plan.processes = 3;
  plan.operations = 150;
  plan.kill_one = true;
  const char* seconds = std::getenv("TABULON_STRESS_SECONDS");
  if (seconds) {
    plan.seconds = std::atof(seconds);
    if (const char* processes = std::getenv("TABULON_STRESS_PROCESSES"))
      plan.processes = std::atoi(processes);
    plan.kill_anywhere = std::getenv("TABULON_STRESS_KILL_ANYWHERE") != nullptr;
    plan.read_locks = std::getenv("TABULON_STRESS_NO_READ_LOCKS") == nullptr;
    if (const char* seed = std::getenv("TABULON_STRESS_SEED")) plan.seed = static_cast<unsigned>(std::atoi(seed));
  }
  for (const Protocol& p : protocols()) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    create_table(dir, format);
    const shared_users_stress::Figures figures =
        shared_users_stress::run(dir, format, p.protocol, plan);
    EXPECT_EQ(figures.problems, "");
    EXPECT_EQ(figures.mismatches, 0);
    // No lock was left behind: a new user locks everything at once.
    {
      User u(dir, format, p.protocol);
      EXPECT_TRUE(u.t->gsLockIndexes());
      EXPECT_TRUE(u.t->gsFLock());
      u.t->gsLockOff();
      u.t->gsUnLockIndexes();
    }
    const std::string tags = check_all_tags(dir, format);
    const std::string perl = perl_walk_problems(dir, format);
    EXPECT_EQ(tags, "");
    EXPECT_EQ(perl, "");
    if (seconds) {
      const auto first_line = [](const std::string& text) {
        return text.empty() ? std::string("none") : text.substr(0, text.find('\n'));
      };
      std::cout << "stress " << format.name << " " << p.name << ": " << plan.processes
                << " processes, " << plan.seconds << " s: " << figures.operations
                << " operations, " << figures.lock_conflicts << " lock conflicts, "
                << figures.mismatches << " mismatches while working, "
                << read_values(dir).ids.size() << " records; problems after: table "
                << first_line(figures.problems) << "; tags " << first_line(tags) << "; Perl "
                << first_line(perl) << std::endl;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedUsersOracle, testing::ValuesIn(formats()), format_name);
