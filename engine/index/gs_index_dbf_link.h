// GSindexDBFLink: the index side of a table opened with field access. It
// compiles the tags' key and FOR expressions on the table's expression link
// (string width 10, under the table's alias), evaluates them on the current
// record or on the image of the record from before the write being
// recorded, and reads the table's settings (record count, exact match,
// passwords, the production-index flag).
//
// The table handler calls the index file's TagUpdate from its post-write
// event, while the table still holds the record's old image.
//
// Ownership: borrows the table, which must outlive the link and every index
// file using it. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/expression/gs_expression.h"
#include "engine/index/gs_index_link.h"
#include "engine/table/gso_dbasefld.h"

namespace engine {

class GSindexDBFLink : public GSindexTableLink {
 public:
  explicit GSindexDBFLink(GSO_dBaseFld* table) : table_(table) {}

  std::string table_file_name() const override { return table_->dfFileName; }
  int32_t record_count() override { return table_->NumRecs; }
  bool table_read_only() const override { return !table_->dfReadWrite; }
  void load_record(int32_t n) override { table_->gsGetRec(n); }
  int32_t current_record() override { return table_->RecNumber; }
  // Compiles and keeps the expression; false when it does not parse.
  bool expression_valid(const std::string& expr) override;
  bool evaluate(const std::string& expr, bool old_image, TgsVariant& out) override;
  bool has_old_image() override;
  bool record_modified() override;
  bool exact_match() const override { return table_->gsvExactMatch; }
  GSsetLokProtocol lock_protocol() const override { return table_->dfLockStyle; }
  std::string input_password() const override;
  std::string output_password() const override;
  void status(int32_t a, int32_t b, int32_t c) override { table_->gsStatusUpdate(a, b, c); }
  bool field_width(const std::string& name, int32_t& width, int32_t& decimals) override;
  char binary_number_field(const std::string& expr) override {
    return table_->binary_number_field(expr);
  }
  bool evaluate_record(const std::string& expr, int32_t recno, TgsVariant& out) override;
  bool index_flag() const override { return table_->IndexFlag != 0; }
  // Sets the flag and rewrites the table header.
  void set_index_flag() override;
  void index_changing() override { table_->write_deferred(); }

 private:
  TgsExpHandler* handler(const std::string& expr);
  GSO_dBaseFld* table_;
  std::map<std::string, std::unique_ptr<TgsExpHandler>> handlers_;
};

}  // namespace engine
