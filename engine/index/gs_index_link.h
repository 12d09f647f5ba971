// GSindexTableLink: what an index file needs of the table it orders. The
// table handler implements it over its table file, field access and
// expression engine; tests implement it over plain rows.
//
// Expressions are passed as their text; the link compiles and caches them.
// "The current record" is the record the table handler is on; "the old
// image" is that record as it was before the write being recorded.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/gs_types.h"
#include "engine/base/gs_variant.h"

namespace engine {

class GSindexTableLink {
 public:
  virtual ~GSindexTableLink() = default;

  // Full name of the table file (an index without folder goes beside it).
  virtual std::string table_file_name() const = 0;
  virtual int32_t record_count() = 0;
  // Whether the table was opened read-only: nothing may be written to it.
  virtual bool table_read_only() const = 0;
  // Makes record n (1-based, deleted or not) current, for a bulk build.
  virtual void load_record(int32_t n) = 0;
  // Record number of the current record; 0 when none.
  virtual int32_t current_record() = 0;

  // Whether the expression compiles against the table.
  virtual bool expression_valid(const std::string& expr) = 0;
  // Evaluates on the current record, or on its old image. False when the
  // expression cannot be evaluated.
  virtual bool evaluate(const std::string& expr, bool old_image, TgsVariant& out) = 0;
  // Whether the old image of the current record is held, and whether the
  // record differs from it.
  virtual bool has_old_image() = 0;
  virtual bool record_modified() = 0;

  // The table's exact-match setting for finds.
  virtual bool exact_match() const { return false; }
  // Whether the table holds a read scope (GSO_dBaseDBF::begin_read_scope),
  // which asked its index files whether another user changed them as it
  // opened.
  virtual bool read_scope_open() const { return false; }
  // Passwords of an enciphered table (empty: plain).
  virtual std::string input_password() const { return {}; }
  virtual std::string output_password() const { return {}; }
  // Progress: (-1, op, total), (op, position, 0), (0, 0, 0).
  virtual void status(int32_t, int32_t, int32_t) {}
  // Width and decimals of the table's field `name` (any case); false when
  // the table has no such field. Single index files size numeric keys by it.
  virtual bool field_width(const std::string&, int32_t&, int32_t&) { return false; }
  // The type letter of the field when the expression is one number field
  // stored in binary (I, B, Y or T in a binary table), else 0: compound
  // index tags key integers and date-times in forms of their own.
  virtual char binary_number_field(const std::string&) { return 0; }
  // Evaluates on record recno, leaving the current record as it is; false
  // when there is no such record or the expression cannot be evaluated.
  virtual bool evaluate_record(const std::string&, int32_t, TgsVariant&) { return false; }
  // The lock protocol the table's users follow. An index file takes its
  // locks from it from the first read on: a tag reads its stored keys under
  // the index lock while it opens, and a lock on another protocol's bytes
  // would keep no writer out.
  virtual GSsetLokProtocol lock_protocol() const { return GSsetLokProtocol::Default; }
  // The table's production-index flag; setting it rewrites the table header.
  virtual bool index_flag() const { return true; }
  virtual void set_index_flag() {}
  // An index file is about to change: the table writes first whatever it
  // holds back, so that no key is on disk before its record.
  virtual void index_changing() {}
};

}  // namespace engine
