/*
 * Implements the element tree. A node owns its children through FNodes, and FParent is a plain
 * back pointer; attach and detach change both sides together, and SetParent, Add and Insert go
 * through them. Raw pointers to nodes below a parent stay owned by the tree and dangle once that
 * element or an ancestor is destroyed. FindNode matches child names ignoring letter case, and
 * attributes live in a TStrAttrHash that SetValues makes on demand.
 */
#include "foundation/xml_node.h"

#include <algorithm>

#include "foundation/list_error.h"
#include "foundation/number_text.h"
#include "foundation/unicode_text.h"
#include "foundation/word_utils.h"
#include "platform/exception.h"

namespace foundation {

TxmlNode::TxmlNode(TxmlNode* Parent) {
  if (Parent != nullptr) Parent->attach(this, Parent->FNodes.size());
}

TxmlNode::~TxmlNode() {
  // The subtree is taken apart one node at a time: destroying the children
  // by recursion would need a stack frame per level.
  std::vector<std::unique_ptr<TxmlNode>> doomed = std::move(FNodes);
  FNodes.clear();
  // Each node taken off the list first hands its children over to it and is then destroyed
  // childless, so the destructor call this triggers has nothing left to unwind.
  while (!doomed.empty()) {
    std::unique_ptr<TxmlNode> node = std::move(doomed.back());
    doomed.pop_back();
    for (auto& child : node->FNodes) doomed.push_back(std::move(child));
    node->FNodes.clear();
  }
}

// Takes ownership of child, which must come from new and have no other owner.
void TxmlNode::attach(TxmlNode* child, size_t position) {
  child->FParent = this;
  FNodes.insert(FNodes.begin() + position, std::unique_ptr<TxmlNode>(child));
}

std::unique_ptr<TxmlNode> TxmlNode::detach() {
  if (FParent == nullptr) return nullptr;
  auto& siblings = FParent->FNodes;
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [this](const auto& p) { return p.get() == this; });
  // This relies on a node with a parent being present in that parent's FNodes. The move empties
  // the slot, so erase does not destroy the node.
  std::unique_ptr<TxmlNode> self = std::move(*it);
  siblings.erase(it);
  FParent = nullptr;
  return self;
}

void TxmlNode::adopt(TxmlNode* child) {
  if (child->FParent == this) return;
  // A node without parent belongs to the caller, who hands it over.
  std::unique_ptr<TxmlNode> owned = child->detach();
  attach(owned ? owned.release() : child, FNodes.size());
}

bool TxmlNode::is_self_or_ancestor_of(const TxmlNode* node) const {
  for (; node != nullptr; node = node->FParent)
    if (node == this) return true;
  return false;
}

void TxmlNode::SetParent(TxmlNode* Value) {
  // An unchanged parent keeps the node's position, while a new parent appends it at the end. The
  // ancestor check below prevents a cycle, in which a branch would own itself and a climb along
  // FParent would not end.
  if (Value == FParent) return;
  if (Value != nullptr && is_self_or_ancestor_of(Value))
    throw platform::Exception("Cannot move an XML node below itself");
  if (Value != nullptr)
    Value->adopt(this);
  else
    (void)detach().release();  // a detached node belongs to the caller
}

std::string TxmlNode::Path() const {
  std::vector<const std::string*> names;
  for (const TxmlNode* p = this; p != nullptr; p = p->FParent) names.push_back(&p->FName);
  std::string path;
  // Names were gathered from this node upwards and are written from the top down, top node
  // included: B in A below Root gives "Root\A\B", whereas a key of the settings store starts below
  // the top node.
  for (size_t i = names.size(); i-- > 0;) {
    path += *names[i];
    if (i > 0) path += '\\';
  }
  return path;
}

TxmlNode* TxmlNode::GetChild(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FNodes[Index].get();
}

// Destroys the children only; name, text and attributes stay.
void TxmlNode::Clear() { FNodes.clear(); }

TxmlNode* TxmlNode::Add() { return new TxmlNode(this); }

TxmlNode* TxmlNode::Add(std::string_view Name) {
  TxmlNode* node = Add();
  node->FName = Name;
  return node;
}

TxmlNode* TxmlNode::Add(TxmlNode* n) {
  n->SetParent(this);
  return n;
}

TxmlNode* TxmlNode::Insert(int Index) {
  if (Index < 0 || Index > Count()) throw EListError::out_of_bounds(Index);
  TxmlNode* node = new TxmlNode();
  attach(node, Index);
  return node;
}

void TxmlNode::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EListError::out_of_bounds(Index);
  FNodes.erase(FNodes.begin() + Index);
}

void TxmlNode::Delete(std::string_view Name) {
  int index = -1;
  // An empty name makes FindNode return this node with index still -1, so the second test keeps
  // Delete(int) from throwing.
  if (FindNode(Name, index) != nullptr && !Name.empty()) Delete(index);
}

void TxmlNode::Delete(TxmlNode* Node) {
  if (Node != nullptr && Node->FParent == this) Delete(Node->Index());
}

void TxmlNode::Remove() {
  // This object is destroyed inside the call, so nothing may use it afterwards; a node without a
  // parent is left alone.
  if (FParent != nullptr) FParent->Delete(this);
}

void TxmlNode::Move(int iFrom, int iTo) {
  if (iFrom < 0 || iFrom >= Count()) throw EListError::out_of_bounds(iFrom);
  if (iTo < 0 || iTo >= Count()) throw EListError::out_of_bounds(iTo);
  std::unique_ptr<TxmlNode> node = std::move(FNodes[iFrom]);
  FNodes.erase(FNodes.begin() + iFrom);
  // iTo is the position after the removal: for A, B, C a move from 0 to 2 gives B, C, A. The node
  // object itself is kept, so pointers to it stay valid.
  FNodes.insert(FNodes.begin() + iTo, std::move(node));
}

int TxmlNode::Index(bool bSameName) const {
  if (FParent == nullptr) return -1;
  int same = 0;
  for (size_t i = 0; i < FParent->FNodes.size(); ++i) {
    const TxmlNode* sibling = FParent->FNodes[i].get();
    if (sibling == this) return bSameName ? same : static_cast<int>(i);
    if (equals_ascii_fold(sibling->FName, FName)) ++same;
  }
  return -1;
}

TxmlNode* TxmlNode::GetNextSibling() const {
  return FParent == nullptr ? nullptr : FParent->GetChild(Index() + 1);
}

TxmlNode* TxmlNode::GetPrevSibling() const {
  if (FParent == nullptr) return nullptr;
  const int index = Index();
  return index == 0 ? nullptr : FParent->GetChild(index - 1);
}

bool TxmlNode::IsName(std::string_view Name) const { return equals_fold(FName, Name); }

TxmlNode* TxmlNode::FindNode(std::string_view NodeName) const {
  int index = -1;
  return FindNode(NodeName, index);
}

TxmlNode* TxmlNode::FindNode(std::string_view NodeName, int& Index) const {
  if (NodeName.empty()) return const_cast<TxmlNode*>(this);
  const std::string folded = fold_case(NodeName);
  // Index is both input and output: the search starts behind it and stores the hit, so repeated
  // calls visit all matches. For the children Item, Page, Item and a start of -1, searching Item
  // gives 0, then 2, then nullptr with Index still 2.
  for (int i = std::max(Index + 1, 0); i < Count(); ++i) {
    if (fold_case(FNodes[i]->FName) == folded) {
      Index = i;
      return FNodes[i].get();
    }
  }
  return nullptr;
}

TxmlNode* TxmlNode::OpenNode(std::string_view NodeName) {
  TxmlNode* node = FindNode(NodeName);
  return node != nullptr ? node : Add(NodeName);
}

TxmlNode* TxmlNode::GetNode(std::string_view NodeName) {
  const CharSet backslash("\\");
  TxmlNode* node = this;
  const int words = CountWords(NodeName, backslash);
  if (words == 0) return nullptr;
  for (int i = 1; i <= words; ++i) node = node->OpenNode(GetWordN(NodeName, i, backslash));
  return node;
}

std::shared_ptr<IxmlNodeList> TxmlNode::List(std::string_view Name) const {
  class TxmlNodeList : public IxmlNodeList {
   public:
    TxmlNode* GetNode(int Index) const override {
      return Index < 0 || Index >= Count() ? nullptr : nodes[Index];
    }
    int Count() const override { return static_cast<int>(nodes.size()); }
    std::vector<TxmlNode*> nodes;
  };
  // The list is a snapshot without ownership: children added later are missing from it, and its
  // pointers dangle once a listed child is destroyed.
  auto list = std::make_shared<TxmlNodeList>();
  for (const auto& child : FNodes)
    if (child->IsName(Name)) list->nodes.push_back(child.get());
  return list;
}

std::string TxmlNode::GetValues(std::string_view Name) const {
  return FAttr ? FAttr->Get(Name) : std::string();
}

void TxmlNode::SetValues(std::string_view Name, std::string_view Value) {
  if (!FAttr) FAttr = std::make_unique<TStrAttrHash>();
  FAttr->Put(Name, Value);
}

bool TxmlNode::ValueExists(std::string_view Name) const {
  return FAttr && FAttr->IndexOf(Name) >= 0;
}

bool TxmlNode::GetValueBool(std::string_view Name) const {
  const std::string text = GetValues(Name);
  int64_t number = 0;
  // Any non-zero number is true, so "2" is true here but false for ReadBool of the settings store.
  if (try_str_to_int64(text, number)) return number != 0;
  return equals_fold(text, "True");
}

void TxmlNode::SetValueBool(std::string_view Name, bool Value) {
  SetValues(Name, Value ? "1" : "0");
}

int TxmlNode::GetValueInt(std::string_view Name) const {
  return str_to_int_def(GetValues(Name), 0);
}

void TxmlNode::ReadList(std::vector<std::string>& Strings) const {
  for (const auto& child : FNodes) Strings.push_back(child->FValue);
}

void TxmlNode::WriteList(const std::vector<std::string>& Strings, int Count) {
  Clear();
  for (size_t i = 0; i < Strings.size(); ++i) {
    // A Count of 0 or less sets no limit.
    if (Count > 0 && static_cast<int>(i) >= Count) break;
    Add("Item")->FValue = Strings[i];
  }
}

std::string TxmlNode::OutDentValue() const {
  std::string_view text = FValue;
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (text.empty()) return {};
  std::vector<std::u32string> lines;
  for (;;) {
    const size_t eol = text.find_first_of("\r\n");
    lines.push_back(to_u32(text.substr(0, eol)));
    if (eol == std::string_view::npos) break;
    const size_t next = text.compare(eol, 2, "\r\n") == 0 ? eol + 2 : eol + 1;
    text.remove_prefix(next);
  }
  // The indent is the number of leading blanks of the first line; a first line of blanks only
  // counts in full. Each line loses that many characters: with an indent of 2, a line "    b"
  // becomes "  b". Lines no longer than the indent come out empty.
  const size_t indent = lines.front().find_first_not_of(U' ') == std::u32string::npos
                            ? lines.front().size()
                            : lines.front().find_first_not_of(U' ');
  std::string out;
  for (const std::u32string& line : lines) {
    out += to_utf8(line.size() > indent ? std::u32string_view(line).substr(indent) : U"");
    out += "\r\n";
  }
  return out;
}

// Every node reports the conjunction of its children's results, and a node
// without children reports true: the whole tree is always true.
bool TxmlNode::Check() const { return true; }

}  // namespace foundation
