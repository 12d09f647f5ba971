/*
 * Makes a small table with a memo field and an index, hands it over as file bytes, and runs the
 * engine over a folder of such files. The path is build, then write_folder with the bytes, then
 * read_whole or edit on that folder. Those two put their reads and changes through step, which
 * counts a platform::Exception as a refusal and carries on, while other exceptions reach the
 * caller.
 */
#include "tests/support/damaged_tables.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "engine/dataset/corvane_dataset.h"
#include "platform/datetime.h"
#include "platform/exception.h"
#include "platform/variant.h"
#include "tests/support/temp_dir.h"

namespace testing_support::damaged_tables {

using engine::TCorvaneDataSet;

const std::vector<TableKind>& kinds() {
  static const std::vector<TableKind> all = {
      {"FoxPro", engine::gsDBFTypes::FoxPro2, "t.cdx", true},
      {"dBASE IV", engine::gsDBFTypes::DBaseIV, "t.mdx", true},
      {"dBASE III", engine::gsDBFTypes::DBaseIII, "name.ndx", false},
      {"Clipper", engine::gsDBFTypes::Clipper, "name.ntx", false},
  };
  return all;
}

Files folder_files(const std::string& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = read_file(entry.path().string());
  return files;
}

// Old entries go first, so no file that is absent from files stays behind. The folder must already
// exist.
void write_folder(const std::string& folder, const Files& files) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    std::filesystem::remove(entry.path());
  for (const auto& [name, bytes] : files) write_file(folder + "/" + name, bytes);
}

namespace {

std::unique_ptr<TCorvaneDataSet> dataset(const std::string& folder, const TableKind& kind,
                                         bool exclusive) {
  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetExclusive(exclusive);
  ds->SetDatabaseName(folder);
  ds->SetTableName("t");
  ds->IndexFiles().Add(kind.index);
  return ds;
}

// Runs one step; the engine's error is a refusal, anything else goes on.
void step(Seen& seen, const std::function<void()>& action) {
  // A refusal skips the rest of its own action only, so with nested steps the outer one goes on.
  try {
    action();
  } catch (const platform::Exception&) {
    ++seen.refusals;
  }
}

void read_fields(TCorvaneDataSet& ds) {
  for (int f = 0; f < ds.FieldCount(); ++f) ds.Fields()[f].AsString();
}

// std::logic_error is no platform::Exception, so it passes through step to the caller; with
// max_steps 50 it comes on the 51st record. A refused field read moves on to the next record,
// while a refusal from First or Next ends that pass. walks gets an entry only when the forward
// pass reaches its end.
void walk(TCorvaneDataSet& ds, Seen& seen, int max_steps) {
  int steps = 0;
  step(seen, [&] {
    for (ds.First(); !ds.Eof(); ds.Next()) {
      if (++steps > max_steps) throw std::logic_error("a walk forward does not end");
      step(seen, [&] { read_fields(ds); });
    }
    seen.walks.push_back(steps);
  });
  steps = 0;
  step(seen, [&] {
    for (ds.Last(); !ds.Bof(); ds.Prior()) {
      if (++steps > max_steps) throw std::logic_error("a walk backward does not end");
      step(seen, [&] { read_fields(ds); });
    }
  });
}

}  // namespace

Files build(const TableKind& kind, int records) {
  TempDir dir;
  if (!engine::CreateDBFFromList(dir.file("t.dbf"), "", kind.type,
                                 {"NAME;C;10;0", "BORN;D;8;0", "AMT;N;6;0", "NOTE;M;10;0"}))
    throw std::runtime_error("cannot create a table");
  TCorvaneDataSet ds;
  ds.SetDatabaseName(dir.path().string());
  ds.SetTableName("t");
  ds.SetExclusive(true);
  ds.Open();
  for (int i = 0; i < records; ++i) {
    ds.Append();
    // With 50 records the number moves by 19 each time: N10000, N10019, N10038, N10007. 7919 is
    // prime, so names stay distinct unless records is a multiple of it.
    ds.FieldByName("NAME").SetAsString("N" + std::to_string(10000 + (i * 7919) % records));
    ds.FieldByName("BORN").SetAsDateTime(platform::EncodeDate(1999, 1, 2 + i % 20));
    ds.FieldByName("AMT").SetAsInteger(i);
    // Memos differ in length: record 0 gets 5 characters and record 20 gets 25.
    if (i % 10 == 0) ds.FieldByName("NOTE").SetAsString("memo " + std::string(i, 'x'));
    ds.Post();
  }
  ds.IndexOn(kind.index, "NAME", "NAME", "", engine::TgsIndexUnique::Duplicates,
             engine::TgsSortStatus::Ascending);
  if (kind.compound)
    ds.IndexOn(kind.index, "AMT", "AMT", "", engine::TgsIndexUnique::Duplicates,
               engine::TgsSortStatus::Descending);
  ds.Close();
  return folder_files(dir.path().string());
}

Seen read_whole(const std::string& folder, const TableKind& kind, bool read_only, int max_steps,
                bool exclusive) {
  Seen seen;
  auto ds = dataset(folder, kind, exclusive);
  ds->SetReadOnly(read_only);
  step(seen, [&] { ds->Open(); });
  if (!ds->Active()) return seen;
  seen.opened = true;
  step(seen, [&] { ds->RecordCount(); });
  walk(*ds, seen, max_steps);
  std::vector<std::string> tags;
  // Names are copied first because the loop below changes the index as it runs. A refusal keeps
  // the names gathered so far.
  step(seen, [&] {
    for (const engine::TgsIndexDef& def : ds->IndexDefs()) tags.push_back(def.Name);
  });
  for (const std::string& tag : tags) {
    step(seen, [&] {
      ds->SetIndexName(tag);
      walk(*ds, seen, max_steps);
      // The result is ignored; only a refusal counts. build makes this key when it writes more
      // than 15 records.
      if (tag == "NAME") ds->FindKey(platform::Variant(std::string("N10015")));
    });
  }
  step(seen, [&] { ds->Close(); });
  return seen;
}

// Refusals are counted in a local and dropped, so the caller learns only of other exceptions. Each
// change is a step of its own, so a refused one does not stop the next.
void edit(const std::string& folder, const TableKind& kind, bool exclusive) {
  Seen seen;
  auto ds = dataset(folder, kind, exclusive);
  step(seen, [&] { ds->Open(); });
  if (!ds->Active()) return;
  // A refused post leaves the edit open: dropped before the next step.
  auto leave_edit = [&] {
    step(seen, [&] {
      if (ds->State() != platform::TDataSetState::dsBrowse) ds->Cancel();
    });
  };
  step(seen, [&] {
    ds->First();
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("EDITED");
    ds->FieldByName("NOTE").SetAsString("a new memo");
    ds->Post();
  });
  leave_edit();
  step(seen, [&] {
    ds->Append();
    ds->FieldByName("NAME").SetAsString("APPENDED");
    ds->FieldByName("AMT").SetAsInteger(7);
    ds->FieldByName("NOTE").SetAsString("appended memo");
    ds->Post();
  });
  leave_edit();
  step(seen, [&] {
    ds->Last();
    ds->Delete();
  });
  leave_edit();
  step(seen, [&] { ds->Close(); });
}

}  // namespace testing_support::damaged_tables
