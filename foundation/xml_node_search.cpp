// Lookups by attribute, enumerated attribute values, copies and merges of
// XML nodes.
#include <algorithm>

#include "foundation/unicode_text.h"
#include "foundation/word_utils.h"
#include "foundation/xml_node.h"
#include "foundation/xml_text.h"

namespace foundation {
namespace {

// One attribute requirement for meets. The value is empty both for "name=" and for a line without
// "=".
struct Condition {
  std::string name, value;
};

// The lines "name=value" of a text (empty lines skipped).
std::vector<Condition> conditions_of(std::string_view text) {
  // Cuts at either CR or LF, so a CRLF pair leaves an empty line between its two characters, which
  // the empty-line test drops. The first "=" ends the name and later ones belong to the value:
  // "a=1\r\nb=x=y" gives (a, 1) and (b, x=y). Names and values are not trimmed.
  std::vector<Condition> out;
  while (!text.empty()) {
    const size_t eol = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, eol);
    if (!line.empty()) {
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) {
        out.push_back({std::string(line), {}});
      } else {
        out.push_back({std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
      }
    }
    if (eol == std::string_view::npos) break;
    text.remove_prefix(eol + 1);
  }
  return out;
}

// Both sides pass through remove_accelerators, so it does not matter which of them carries
// accelerator marks. Case is folded for A to Z, not by locale.
bool same_plain_text(std::string_view a, std::string_view b) {
  return equals_ascii_fold(remove_accelerators(a), remove_accelerators(b));
}

// An empty condition list is met by every node, so FindNode with an empty Attr selects by name
// alone.
bool meets(const TxmlNode& node, const std::vector<Condition>& conditions) {
  return std::all_of(conditions.begin(), conditions.end(), [&](const Condition& c) {
    return same_plain_text(node.GetValues(c.name), c.value);
  });
}

// An empty name is a wildcard here. FindNode with an Attr text compares names directly instead, so
// there an empty name matches just a nameless child.
bool name_matches(const TxmlNode& node, std::string_view name) {
  return name.empty() || equals_ascii_fold(node.Name(), name);
}

// The names of an enumeration: the words of EnumNames split at "," and ";".
std::vector<std::string> enum_names(std::string_view names) {
  // Empty words are kept because a name's position is its number: in "a,,c" the name c stays at 2.
  // An empty text yields one empty name, and spaces around a name are part of it.
  std::vector<std::string> out;
  for (;;) {
    const size_t stop = names.find_first_of(",;");
    out.emplace_back(names.substr(0, stop));
    if (stop == std::string_view::npos) return out;
    names.remove_prefix(stop + 1);
  }
}

// Folds by locale; of two equal names the earlier position wins. Returns -1 when the word is not
// found.
int position_in(const std::vector<std::string>& names, std::string_view word) {
  for (size_t i = 0; i < names.size(); ++i)
    if (equals_fold(names[i], word)) return static_cast<int>(i);
  return -1;
}

bool attributes_match(const TxmlNode& a, const TxmlNode& b, std::string_view attr_name) {
  const TStrAttrHash* ta = a.Attributes();
  const TStrAttrHash* tb = b.Attributes();
  // Equal pointers mean that neither node has a table, or that a node is compared with itself.
  // Both count as a match even when attr_name is given.
  if (ta == tb) return true;
  // With a key attribute named, it alone decides; other attributes may differ.
  if (!attr_name.empty()) return same_plain_text(a.GetValues(attr_name), b.GetValues(attr_name));
  // Without a key the whole tables must agree. The order of attributes does not matter, since each
  // name of one table is looked up in the other, and the count test rejects a table with extra
  // entries.
  if (ta == nullptr || tb == nullptr || ta->Count() != tb->Count()) return false;
  for (int i = 0; i < ta->Count(); ++i) {
    const int j = tb->IndexOf(ta->Item(i).Name);
    if (j < 0 || !same_plain_text(ta->Item(i).Value, tb->Item(j).Value)) return false;
  }
  return true;
}

// Decides which nodes Merge treats as the same element. Text, node type and children play no part.
bool merge_match(const TxmlNode& candidate, const TxmlNode& node, std::string_view attr_name) {
  return same_plain_text(candidate.Name(), node.Name()) &&
         attributes_match(candidate, node, attr_name);
}

}  // namespace

TxmlNode* TxmlNode::FindNode(std::string_view NodeName, std::string_view Attr) const {
  const std::vector<Condition> conditions = conditions_of(Attr);
  for (const auto& child : FNodes)
    if (equals_ascii_fold(child->FName, NodeName) && meets(*child, conditions)) return child.get();
  return nullptr;
}

TxmlNode* TxmlNode::FindNode(const TxmlNode* Node, std::string_view AttrName) const {
  for (const auto& child : FNodes)
    if (merge_match(*child, *Node, AttrName)) return child.get();
  return nullptr;
}

// With the path "a\b\c" the loop descends through a and b, and c is then sought among the children
// of b together with the attribute. Each step takes the first child of that name and does not go
// back to try a later one. The value is compared without removing accelerators, unlike in
// FindNodeByAttr.
TxmlNode* TxmlNode::GetNodeAttr(std::string_view NodePath, std::string_view Attr,
                                std::string_view Value) const {
  const CharSet backslash("\\");
  const int words = CountWords(NodePath, backslash);
  const TxmlNode* node = this;
  for (int i = 1; i < words && node != nullptr; ++i)
    node = node->FindNode(GetWordN(NodePath, i, backslash));
  if (node == nullptr) return nullptr;
  const std::string last = GetWordN(NodePath, words, backslash);
  for (const auto& child : node->FNodes)
    if (equals_ascii_fold(child->FName, last) && equals_ascii_fold(child->GetValues(Attr), Value))
      return child.get();
  return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr(std::string_view NodeName, std::string_view Attr,
                                   std::string_view Value) const {
  for (const auto& child : FNodes)
    if (name_matches(*child, NodeName) && same_plain_text(child->GetValues(Attr), Value))
      return child.get();
  return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr2(std::string_view NodeName, std::string_view Attr,
                                    std::string_view Value) const {
  // The pair is joined into a condition text and parsed again, so line breaks in Value add
  // conditions: Attr "a" with Value "1\nb=2" asks for a=1 and b=2.
  const std::vector<Condition> conditions =
      conditions_of(std::string(Attr) + "=" + std::string(Value));
  for (const auto& child : FNodes)
    if (name_matches(*child, NodeName) && meets(*child, conditions)) return child.get();
  return nullptr;
}

// Among the children first, then below each child in turn: a work list in
// place of the recursion, visiting the nodes in the same order.
TxmlNode* TxmlNode::FindNodeByAttrRecursive(std::string_view NodeName, std::string_view Attr,
                                            std::string_view Value) const {
  // Starts with this node, but FindNodeByAttr2 tests children, so this node itself is never the
  // result.
  std::vector<const TxmlNode*> pending{this};
  while (!pending.empty()) {
    const TxmlNode* node = pending.back();
    pending.pop_back();
    if (TxmlNode* found = node->FindNodeByAttr2(NodeName, Attr, Value)) return found;
    // Pushed last to first so that the first child is popped next. With children A and B, the
    // whole subtree of A is searched before anything below B, even if B holds a match nearer the
    // top.
    for (size_t i = node->FNodes.size(); i-- > 0;) pending.push_back(node->FNodes[i].get());
  }
  return nullptr;
}

// Values are escaped, names are written as they stand. A node without a table gives an empty text.
std::string TxmlNode::AttrText() const {
  std::string text;
  if (!FAttr) return text;
  for (int i = 0; i < FAttr->Count(); ++i) {
    if (i > 0) text += ' ';
    text += FAttr->Item(i).Name + "=\"" + escape_attribute(FAttr->Item(i).Value) + "\"";
  }
  return text;
}

uint64_t TxmlNode::GetEnumValue(std::string_view Name, std::string_view EnumNames,
                                uint64_t Default) const {
  std::string text = GetValues(Name);
  // An empty text means Default, while "[]" is an explicit empty set and gives 0.
  if (text.empty()) return Default;
  std::string_view inner = text;
  // At most one bracket is taken from each end, and the two need not be of the same kind.
  if (!inner.empty() && std::string_view("([{").find(inner.front()) != std::string_view::npos)
    inner.remove_prefix(1);
  if (!inner.empty() && std::string_view(")]}").find(inner.back()) != std::string_view::npos)
    inner.remove_suffix(1);
  const std::vector<std::string> names = enum_names(EnumNames);
  const CharSet separators(" ,;");
  uint64_t set = 0;
  for (int i = 1, words = CountWords(inner, separators); i <= words; ++i) {
    const int position = position_in(names, GetWordN(inner, i, separators));
    // Each name sets the bit of its position: with the names "a,b,c" the text "[a,c]" sets bits 0
    // and 2, which is 5. Unknown names and positions from 64 up are skipped, so a text of unknown
    // names alone gives 0, not Default.
    if (position >= 0 && position < 64) set |= uint64_t{1} << position;
  }
  return set;
}

// Writes the form GetEnumValue reads: 5 with "a,b,c" becomes "[a,c]", and 0 becomes "[]", which
// reads back as 0 rather than as the default. Bits without a name are dropped.
void TxmlNode::SetEnumValue(std::string_view Name, std::string_view EnumNames, uint64_t Value) {
  const std::vector<std::string> names = enum_names(EnumNames);
  std::string text = "[";
  bool first = true;
  // The limit of 64 keeps the shift below the width of Value; a larger shift is undefined.
  for (size_t i = 0; i < names.size() && i < 64; ++i) {
    if ((Value >> i & 1) == 0) continue;
    if (!first) text += ',';
    text += names[i];
    first = false;
  }
  SetValues(Name, text + "]");
}

// The whole attribute value must equal one name, ignoring case; there is no bracket or list
// handling as in GetEnumValue.
int TxmlNode::GetOrdValue(std::string_view Name, std::string_view EnumNames, int Default) const {
  const int position = position_in(enum_names(EnumNames), GetValues(Name));
  return position < 0 ? Default : position;
}

void TxmlNode::SetOrdValue(std::string_view Name, std::string_view EnumNames, int Value) {
  // Words are numbered from 1 and values from 0, so with "a,b,c" the value 1 fetches word 2, "b".
  SetValues(Name, GetWordN(EnumNames, Value + 1, CharSet(",;")));
}

// Children are appended to what the target already has, so callers pass a fresh node.
void TxmlNode::copy_from(const TxmlNode& source) {
  std::vector<std::pair<TxmlNode*, const TxmlNode*>> pending{{this, &source}};
  while (!pending.empty()) {
    const auto [to, from] = pending.back();
    pending.pop_back();
    to->FName = from->FName;
    to->FValue = from->FValue;
    to->FNodeType = from->FNodeType;
    if (from->FAttr) to->FAttr = std::make_unique<TStrAttrHash>(*from->FAttr);
    // Add fixes the order of siblings at once; the work list then fills their subtrees from the
    // last to the first, which does not affect the result.
    for (const auto& child : from->FNodes) pending.emplace_back(to->Add(), child.get());
  }
}

void TxmlNode::CopyNode(const TxmlNode* Node, bool AddNode) {
  if (Node == nullptr) return;
  if (is_self_or_ancestor_of(Node) || Node->is_self_or_ancestor_of(this)) {
    // Copying within one branch would walk the nodes it is adding to.
    TxmlNode snapshot;
    // The snapshot is a separate tree, so the nested call passes the branch test and does the
    // work.
    snapshot.copy_from(*Node);
    CopyNode(&snapshot, AddNode);
    return;
  }
  // (node to copy into, node copied) in the order a recursion would take
  // them: each child with its whole subtree before its next sibling.
  std::vector<std::pair<TxmlNode*, const TxmlNode*>> pending;
  const auto push_children = [&](TxmlNode* into, const TxmlNode* from) {
    for (size_t i = from->FNodes.size(); i-- > 0;)
      pending.emplace_back(into, from->FNodes[i].get());
  };
  // With AddNode, Node itself finds or gets a counterpart among this node's children; without it,
  // this node stands for Node and just the children are copied.
  if (AddNode)
    pending.emplace_back(this, Node);
  else
    push_children(this, Node);
  while (!pending.empty()) {
    const auto [into, from] = pending.back();
    pending.pop_back();
    // Name and "Name" attribute identify the counterpart. Source siblings alike in both land on
    // the same target, where the later one overwrites the text of the earlier.
    TxmlNode* target = into->FindNodeByAttr(from->FName, "Name", from->GetValues("Name"));
    if (target == nullptr) {
      target = into->Add(from->FName);
      target->FNodeType = from->FNodeType;
    }
    // The table is replaced as a whole, not merged by attribute; a source without a table leaves
    // the target's in place. The text is overwritten even by an empty one.
    if (from->FAttr) target->FAttr = std::make_unique<TStrAttrHash>(*from->FAttr);
    target->FValue = from->FValue;
    push_children(target, from);
  }
}

void TxmlNode::Assign(const TxmlNode* Node) {
  if (Node == nullptr || Node == this) return;
  TxmlNode snapshot;  // Node may lie inside the children about to go
  snapshot.copy_from(*Node);
  Clear();
  FName = snapshot.FName;
  FValue = snapshot.FValue;
  if (snapshot.FAttr) FAttr = std::move(snapshot.FAttr);
  FNodes = std::move(snapshot.FNodes);
  // Moving the vector leaves the children's parent pointers on the snapshot, which dies at the end
  // of this method. Deeper nodes keep their parents and need no change.
  for (auto& child : FNodes) child->FParent = this;
}

// Takes nodes out of Node instead of copying them: unmatched ones change owner, matched ones stay
// behind in Node.
void TxmlNode::Merge(TxmlNode* Node, std::string_view AttrName) {
  if (Node == nullptr || Node == this) return;
  if (Node->is_self_or_ancestor_of(this)) {
    // Moving an ancestor's children below this node would make a cycle.
    TxmlNode snapshot;
    snapshot.copy_from(*Node);
    Merge(&snapshot, AttrName);
    return;
  }
  // One level of the merge: the node merged into, the children of the node
  // merged from (taken before any of them moves), and the next to place.
  // Once the node merged from is no ancestor of the one merged into, no
  // pair below them is either, and no move can make one: so the moves skip
  // the ancestor walk that SetParent makes.
  struct Level {
    TxmlNode* into;
    std::vector<TxmlNode*> children;
    size_t next = 0;
  };
  const auto children_of = [](const TxmlNode* node) {
    std::vector<TxmlNode*> children;
    for (const auto& child : node->FNodes) children.push_back(child.get());
    return children;
  };
  std::vector<Level> levels;
  levels.push_back({this, children_of(Node)});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.children.size()) {
      levels.pop_back();
      continue;
    }
    TxmlNode* c = level.children[level.next++];
    TxmlNode* into = level.into;
    // The search sees children adopted earlier, so of two like nodes in the source the first moves
    // and the second merges into it. A matched node keeps its own text and attributes; only the
    // children of c are carried on.
    if (TxmlNode* match = into->FindNode(c, AttrName)) {
      // If match is c, then c is already a child of `into` and nothing has to move.
      if (match != c) levels.push_back({match, children_of(c)});  // `level` is not used after this
    } else {
      into->adopt(c);
    }
  }
}

void TxmlNode::AddFile(const std::string& FileName, std::string_view AttrName) {
  // A read error throws before this tree is touched, and a missing file gives an empty top node,
  // so nothing merges. The loaded top node is not matched itself; it and whatever was not moved
  // are destroyed on return.
  std::unique_ptr<TxmlNode> loaded = LoadXMLFile(FileName);
  Merge(loaded.get(), AttrName);
}

}  // namespace foundation
