/*
 * Supplies the steps that an index format strings together for a build. feed_sorter turns records
 * into keys, IndexFileSink stores the finished pages, and store_empty_root steps in when no key
 * came. key_value_shape and loaded_key_type tell the kind of key from the table's current record,
 * and GSindexFileLock holds the file during a rebuild.
 */
#include "engine/index/index_format_support.h"

namespace engine {

void feed_sorter(GSobjIndexTag& tag, TgsSort& sorter) {
  GSindexTableLink* link = tag.Owner->Owner;
  if (!link) return;
  const int32_t count = link->record_count();
  link->status(-1, 1, count);
  sorter.expect_keys(count);
  // One value for every record: its buffer is reused, not allocated anew.
  GSobjIndexKeyData key;
  for (int32_t n = 1; n <= count; ++n) {
    link->load_record(n);
    if (!tag.Conditional || tag.SolveFilter()) {
      key.SizeVar = 0;  // as a fresh value, for a link that may leave it be
      key.TypeVar = gsvtUnknown;
      // A record whose key cannot be evaluated is left out of the index.
      if (tag.SolveExpression(key)) {
        tag.AdjustValue(key, true);
        sorter.AddKey(key, n);
      }
    }
    link->status(1, n, 0);
  }
  link->status(0, 0, 0);
}

void store_empty_root(GSobjIndexTag& tag) {
  // RootBlock is set before PageStore, which for MDX derives IsRoot from it.
  tag.RootBlock = tag.Owner->GetAvailPage();
  GSobjIndexKey root(&tag, tag.RootBlock);
  root.PageType = GSsetPageType::RootLeaf;
  tag.PageStore(root);
}

void IndexFileSink::write_page(int32_t page, const uint8_t* bytes, int32_t size) {
  // Widened before multiplying: page 5,000,000 with unit 512 lies at 2,560,000,000, beyond
  // int32_t.
  file_.PageWrite(int64_t{page} * unit_, bytes, size);
}

GSindexFileLock::GSindexFileLock(GSO_DiskFile& file) : file_(file) { file_.gsLockFile(); }

GSindexFileLock::~GSindexFileLock() {
  if (finished_) return;
  try {
    file_.gsUnLock();
  } catch (...) {  // the failure that ended the work is the one to report
  }
}

void GSindexFileLock::finish() {
  // Set first, so that an unlock that throws is not repeated by the destructor.
  finished_ = true;
  file_.gsUnLock();
}

char key_value_shape(GSobjIndexTag& tag, int32_t& text_length) {
  TgsVariant v;
  if (!tag.SolveExpression(v)) return 0;
  switch (v.TypeVar) {
    case gsvtText:
      // This is 0 for an empty text, a length the MDX tag then refuses.
      text_length = v.SizeVar;
      return 'C';
    case gsvtBoolean:
      text_length = 1;
      return 'C';
    case gsvtFloat:
      return 'N';
    case gsvtDate:
      return 'D';
    default:
      return 0;
  }
}

char loaded_key_type(GSobjIndexTag& tag) {
  GSindexTableLink* link = tag.Owner->Owner;
  if (!link || tag.KeyExpr.empty() || !link->expression_valid(tag.KeyExpr)) return 'C';
  int32_t length = 0;
  const char type = key_value_shape(tag, length);
  return type == 'N' || type == 'D' ? type : 'C';
}

}  // namespace engine
