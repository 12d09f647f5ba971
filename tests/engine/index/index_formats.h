// The five kinds of index the framework drives -- compound (.cdx), multiple
// (.mdx), single (.ndx, .ntx) files and memory indexes -- as test types: how
// to open one over a table of plain rows, what the format can hold, and the
// check of its structure (the framework's tree checker for formats whose
// pages map one-to-one onto the framework's, a walk of the file's own bytes
// for the others).
#pragma once

#include <memory>
#include <string>

#include "engine/index/cdx/gsobj_cdx.h"
#include "engine/index/gsobj_mix.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"
#include "tests/engine/index/single_index_test_support.h"

namespace index_formats {

using index_test::RowTable;

// Shared answers; each format overrides what differs.
struct FormatBase {
  // Several tags in one file (else one file a tag).
  static constexpr bool kManyTags = true;
  // FOR conditions and descending tags.
  static constexpr bool kForAndDescending = true;
  // Equal keys kept in record order (the record is part of the key).
  static constexpr bool kEqualKeysInRecordOrder = false;
  // A descending tag is stored in descending order, so finds on it run in
  // that order; otherwise it is stored ascending and read backwards.
  static constexpr bool kDescendingStored = true;
  // Where the empty date sorts.
  static constexpr bool kEmptyDateLast = true;
  // A file that can be reopened and rebuilt.
  static constexpr bool kOnDisk = true;
};

template <typename File>
std::unique_ptr<engine::GSobjIndexFile> open_file(RowTable& table, const std::string& path,
                                                  bool create) {
  return std::make_unique<File>(&table, path, true, false, create, create);
}

struct Cdx : FormatBase {
  static constexpr const char* kExtension = ".cdx";
  static constexpr bool kEqualKeysInRecordOrder = true;
  static constexpr bool kDescendingStored = false;
  static constexpr bool kEmptyDateLast = false;
  static std::unique_ptr<engine::GSobjIndexFile> open(RowTable& table, const std::string& path,
                                                      bool create) {
    return open_file<engine::GSobjCDXFile>(table, path, create);
  }
  static std::string check(engine::GSobjIndexTag& tag, const std::string&) {
    return index_test::check_tree(tag);
  }
};

struct Mdx : FormatBase {
  static constexpr const char* kExtension = ".mdx";
  static std::unique_ptr<engine::GSobjIndexFile> open(RowTable& table, const std::string& path,
                                                      bool create) {
    return open_file<engine::GSobjMDXFile>(table, path, create);
  }
  static std::string check(engine::GSobjIndexTag& tag, const std::string& path) {
    return single_index_test::check_file(tag, path, [](const std::string& bytes,
                                                       const std::string& name) {
      return testing_support::walk_mdx_tag(bytes, name);
    });
  }
};

struct Ndx : FormatBase {
  static constexpr const char* kExtension = ".ndx";
  static constexpr bool kManyTags = false;
  static constexpr bool kForAndDescending = false;
  static std::unique_ptr<engine::GSobjIndexFile> open(RowTable& table, const std::string& path,
                                                      bool create) {
    return open_file<engine::GSobjNDXFile>(table, path, create);
  }
  static std::string check(engine::GSobjIndexTag& tag, const std::string& path) {
    return single_index_test::check_file(tag, path, [](const std::string& bytes,
                                                       const std::string&) {
      return testing_support::walk_ndx_file(bytes);
    });
  }
};

struct Ntx : FormatBase {
  static constexpr const char* kExtension = ".ntx";
  static constexpr bool kManyTags = false;
  static constexpr bool kEmptyDateLast = false;
  static std::unique_ptr<engine::GSobjIndexFile> open(RowTable& table, const std::string& path,
                                                      bool create) {
    return open_file<engine::GSobjNTXFile>(table, path, create);
  }
  static std::string check(engine::GSobjIndexTag& tag, const std::string& path) {
    return single_index_test::check_file(tag, path, [](const std::string& bytes,
                                                       const std::string&) {
      return testing_support::walk_ntx_file(bytes);
    });
  }
};

// Memory indexes: compound-index tags on page buffers, one file for every
// tag, nothing on disk.
struct Memory : FormatBase {
  static constexpr const char* kExtension = "";
  static constexpr bool kEqualKeysInRecordOrder = true;
  static constexpr bool kDescendingStored = false;
  static constexpr bool kEmptyDateLast = false;
  static constexpr bool kOnDisk = false;
  static std::unique_ptr<engine::GSobjIndexFile> open(RowTable& table, const std::string& path,
                                                      bool) {
    return std::make_unique<engine::GSobjMIXFile>(&table, path);
  }
  static std::string check(engine::GSobjIndexTag& tag, const std::string&) {
    return index_test::check_tree(tag);
  }
};

// Test names: the format's name.
struct FormatName {
  template <typename F>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<F, Cdx>) return "Cdx";
    if constexpr (std::is_same_v<F, Mdx>) return "Mdx";
    if constexpr (std::is_same_v<F, Ndx>) return "Ndx";
    if constexpr (std::is_same_v<F, Ntx>) return "Ntx";
    return "Memory";
  }
};

}  // namespace index_formats
