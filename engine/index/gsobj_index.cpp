// The tag's own state: its expressions, key comparison, loading pages and
// opening and closing its path. Reads, edits, ranges and the file are in
// gsobj_index_reads.cpp, gsobj_index_edits.cpp, gsobj_index_ranges.cpp and
// gsobj_index_file.cpp.
#include "engine/index/gsobj_index.h"

#include <algorithm>
#include <cstring>

#include "engine/base/gs_errors.h"

namespace engine {

namespace {

constexpr size_t kMaxTreeDepth = 64;  // deeper than any real tree

}  // namespace

GSobjIndexTag::GSobjIndexTag(GSobjIndexFile* PIF, const std::string& ITN)
    : TagName(ITN), Owner(PIF) {}

GSobjIndexTag::~GSobjIndexTag() = default;

bool GSobjIndexTag::IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                                bool Uniq) {
  KeyExpr = KeyExp;
  ForExpr = ForExp;
  AscendKey = Ascnd;
  UniqueKey = Uniq;
  Conditional = !ForExp.empty();
  GSindexTableLink* link = Owner->Owner;
  if (!link) return false;
  if (!KeyExpr.empty() && !link->expression_valid(KeyExpr)) return false;
  if (Conditional && !link->expression_valid(ForExpr)) return false;
  return true;
}

bool GSobjIndexTag::SolveExpression(TgsVariant& AVar, bool old_image) {
  GSindexTableLink* link = Owner->Owner;
  return link && !KeyExpr.empty() && link->evaluate(KeyExpr, old_image, AVar);
}

bool GSobjIndexTag::SolveFilter(bool old_image) {
  GSindexTableLink* link = Owner->Owner;
  if (!link || ForExpr.empty()) return false;
  TgsVariant v;
  return link->evaluate(ForExpr, old_image, v) && v.TypeVar == gsvtBoolean && v.GetBoolean();
}

int GSobjIndexTag::compare_key(const TgsVariant& search, const GSobjIndexKeyData& entry,
                               bool partial) const {
  const int32_t n = std::min<int32_t>(search.SizeVar, KeyLength);
  const uint8_t* e = entry.VarBuf.get();
  if (n > 0) {
    const int r = std::memcmp(search.VarBuf.get(), e, static_cast<size_t>(n));
    if (r != 0) return r < 0 ? -1 : 1;
  }
  if (partial) return 0;
  const auto filler = static_cast<uint8_t>(KeyFiller());
  for (int32_t i = n; i < KeyLength; ++i)
    if (e[i] != filler) return filler < e[i] ? -1 : 1;
  return 0;
}

GSobjIndexKeyData GSobjIndexTag::padded(const TgsVariant& key) const {
  GSobjIndexKeyData out;
  std::string bytes(static_cast<size_t>(KeyLength), KeyFiller());
  std::memcpy(bytes.data(), key.VarBuf.get(),
              static_cast<size_t>(std::min<int32_t>(key.SizeVar, KeyLength)));
  out.PutBinary(bytes.data(), KeyLength);
  return out;
}

void GSobjIndexTag::raise_corrupted() const {
  gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
}

std::unique_ptr<GSobjIndexKey> GSobjIndexTag::load_page(int32_t page) {
  if (page <= 0) raise_corrupted();
  auto p = std::make_unique<GSobjIndexKey>(this, page);
  PageLoad(*p);
  return p;
}

void GSobjIndexTag::open_root() {
  if (!path_.empty()) {
    path_.resize(1);
    begin_walk(true);
    return;
  }
  auto root = load_page(RootBlock);
  if (!root->IsRoot) {
    RootBlock = GetTagRoot();
    root = load_page(RootBlock);
    if (!root->IsRoot) raise_corrupted();
  }
  path_.push_back(std::move(root));
  begin_walk(true);
}

void GSobjIndexTag::begin_walk(bool forward) {
  walk_forward_ = forward;
  walked_.clear();
  for (const auto& page : path_) walked_.insert(page->Page);
}

void GSobjIndexTag::push_child(int32_t child, std::unique_ptr<GSobjIndexKey> loaded) {
  if (path_.size() >= kMaxTreeDepth || !walked_.insert(child).second) raise_corrupted();
  path_.push_back(loaded ? std::move(loaded) : load_page(child));
}

void GSobjIndexTag::TagOpen(GSsetTagOpen Posn) {
  TagClose();
  open_root();
  if (Posn == GSsetTagOpen::RootOnly) return;
  GSindexTableLink* link = Owner->Owner;
  if (Posn == GSsetTagOpen::CurrentRecord && !KeyExpr.empty() && link &&
      link->current_record() > 0 && link->current_record() <= link->record_count()) {
    TgsVariant v;
    if (SolveExpression(v)) {
      GSobjIndexKeyData key;
      static_cast<TgsVariant&>(key) = v;
      AdjustValue(key, true);
      if (seek(key, link->current_record(), false) == 0 && load_current() &&
          range_position(CurKeyInfo) == 0)
        return;
    }
  }
  descend_edge(true);
  load_current();
}

void GSobjIndexTag::TagClose() {
  path_.clear();
  if (TagChanged) TagStore();
  CurKeyInfo.Tag = 0;
}

void GSobjIndexTag::TagFlush() {
  for (auto& page : path_)
    if (page->Changed) PageStore(*page);
  if (TagChanged) TagStore();
}

bool GSobjIndexTag::LockOwner() { return Owner->IndexLock(); }

}  // namespace engine
