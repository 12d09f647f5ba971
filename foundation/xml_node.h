// The XML document model: a tree of elements and comments.
//
// Ownership: a node owns its children and its attribute table; destroying a
// node destroys its whole subtree. Parent pointers are borrowed. Pointers to
// nodes stay valid until the node is destroyed (Delete, Remove, Clear, or the
// destruction of an ancestor). Trees are used from one thread.
//
// Text: names, element texts and attribute values are UTF-8 and hold exactly
// the text they mean: the reader decodes entities once, when it builds the
// tree, and the writer escapes what needs it, so a text set through this
// interface reads back unchanged after a save and a load.
//
// Name matching: "ignoring case" folds letters as the user's locale does
// (fold_case); "ignoring ASCII case" folds only A to Z.
//
// Depth: a tree nests as deep as the file it was read from. Freeing, saving,
// copying, merging and searching walk it with work lists, never by
// recursion, so no depth can exhaust the stack.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/xml_attributes.h"

namespace foundation {

enum class TxmlNodeType { xnText, xnComment };

class TxmlNode;

// A snapshot of the children of one node that bear one name.
class IxmlNodeList {
 public:
  virtual ~IxmlNodeList() = default;
  // nullptr outside 0..Count()-1.
  virtual TxmlNode* GetNode(int Index) const = 0;
  virtual int Count() const = 0;
};

class TxmlNode {
 public:
  // A new node, appended to Parent's children when Parent is not null.
  explicit TxmlNode(TxmlNode* Parent = nullptr);
  ~TxmlNode();
  TxmlNode(const TxmlNode&) = delete;
  TxmlNode& operator=(const TxmlNode&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string_view Value) { FName = Value; }
  const std::string& Value() const { return FValue; }
  void SetValue(std::string_view Value) { FValue = Value; }
  TxmlNodeType NodeType() const { return FNodeType; }
  void SetNodeType(TxmlNodeType Value) { FNodeType = Value; }
  TxmlNode* Parent() const { return FParent; }
  // Nothing when Value is already the parent; otherwise detaches the node and
  // appends it to Value's children (nullptr: detached, and then owned by the
  // caller). Throws platform::Exception when Value is this node or lies below it.
  void SetParent(TxmlNode* Value);
  // The names from the top node down, joined by "\".
  std::string Path() const;
  // The attribute table; nullptr until the node first gets attributes.
  const TStrAttrHash* Attributes() const { return FAttr.get(); }
  // Replaces the attribute table (nullptr: none).
  void SetAttributes(std::unique_ptr<TStrAttrHash> Attr) { FAttr = std::move(Attr); }

  // Children.
  int Count() const { return static_cast<int>(FNodes.size()); }
  // The child at Index; nullptr when Index is outside the children.
  TxmlNode* GetChild(int Index) const;
  void Clear();
  TxmlNode* Add();
  TxmlNode* Add(std::string_view Name);
  TxmlNode* AddNode(std::string_view NodeName) { return Add(NodeName); }
  // Moves n to the end of this node's children (as SetParent); returns n.
  TxmlNode* Add(TxmlNode* n);
  // Throws EListError when Index is outside 0..Count().
  TxmlNode* Insert(int Index);
  // Throws EListError when Index is outside the children.
  void Delete(int Index);
  // The first child of that name ignoring case; nothing when none.
  void Delete(std::string_view Name);
  // That node when it is a child; nothing otherwise.
  void Delete(TxmlNode* Node);
  // Detaches the node from its parent and destroys it.
  void Remove();
  // Throws EListError when either index is outside the children.
  void Move(int iFrom, int iTo);
  // Position among the siblings (with bSameName: the number of earlier
  // siblings with the same name ignoring ASCII case); -1 without parent.
  int Index(bool bSameName = false) const;
  TxmlNode* GetNextSibling() const;
  TxmlNode* GetPrevSibling() const;

  // Lookups.
  bool IsName(std::string_view Name) const;
  // The first child named NodeName ignoring case; this node for an empty name.
  TxmlNode* FindNode(std::string_view NodeName) const;
  TxmlNode* Find(std::string_view NodeName) const { return FindNode(NodeName); }
  // The first such child after position Index (-1 to start); sets Index.
  TxmlNode* FindNode(std::string_view NodeName, int& Index) const;
  // The first child named NodeName (ASCII case) for which every line
  // "name=value" of Attr holds.
  TxmlNode* FindNode(std::string_view NodeName, std::string_view Attr) const;
  // The first child that matches Node as Merge matches them.
  TxmlNode* FindNode(const TxmlNode* Node, std::string_view AttrName) const;
  TxmlNode* OpenNode(std::string_view NodeName);
  // Walks a path of names separated by "\" (empty words skipped), creating
  // missing elements; nullptr for a path without names.
  TxmlNode* GetNode(std::string_view NodeName);
  TxmlNode* GetNodeAttr(std::string_view NodePath, std::string_view Attr,
                        std::string_view Value) const;
  TxmlNode* FindNodeByAttr(std::string_view NodeName, std::string_view Attr,
                           std::string_view Value) const;
  TxmlNode* FindNodeByAttr2(std::string_view NodeName, std::string_view Attr,
                            std::string_view Value) const;
  TxmlNode* FindNodeByAttrRecursive(std::string_view NodeName, std::string_view Attr,
                                    std::string_view Value) const;
  std::shared_ptr<IxmlNodeList> List(std::string_view Name) const;

  // Attributes.
  std::string GetValues(std::string_view Name) const;
  void SetValues(std::string_view Name, std::string_view Value);
  bool ValueExists(std::string_view Name) const;
  bool GetValueBool(std::string_view Name) const;
  void SetValueBool(std::string_view Name, bool Value);
  int GetValueInt(std::string_view Name) const;
  // Every attribute as name="escaped value", separated by single spaces.
  std::string AttrText() const;
  uint64_t GetEnumValue(std::string_view Name, std::string_view EnumNames, uint64_t Default) const;
  void SetEnumValue(std::string_view Name, std::string_view EnumNames, uint64_t Value);
  int GetOrdValue(std::string_view Name, std::string_view EnumNames, int Default) const;
  void SetOrdValue(std::string_view Name, std::string_view EnumNames, int Value);

  // Values of children.
  void ReadList(std::vector<std::string>& Strings) const;
  void WriteList(const std::vector<std::string>& Strings, int Count = 0);
  std::string OutDentValue() const;

  // Copies and merges.
  void CopyNode(const TxmlNode* Node, bool AddNode);
  void Assign(const TxmlNode* Node);
  void Merge(TxmlNode* Node, std::string_view AttrName);
  void AddFile(const std::string& FileName, std::string_view AttrName);
  bool Check() const;

  // Files. The node itself is never written: its children are the document.
  // LoadFromFile replaces the children with the file's top-level nodes when
  // the file exists (name and attributes stay); Encoding is not interpreted.
  // Throws platform::Exception when the file exists but cannot be read.
  void LoadFromFile(const std::string& FileName, std::string_view Encoding = {});
  void SaveToStream(std::ostream& Stream, std::string_view Encoding = {}) const;
  // The document text as SaveToStream writes it.
  std::string SaveToString(std::string_view Encoding = {}) const;
  // Writes the file atomically (a temporary file in the same folder, flushed
  // to disk, then renamed over the target), so the old content survives any
  // failure. Throws EFCreateError when it cannot be written.
  void SaveToFile(const std::string& FileName, std::string_view Encoding = {}) const;

 private:
  void attach(TxmlNode* child, size_t position);
  std::unique_ptr<TxmlNode> detach();
  // Moves `child` to the end of this node's children. REQUIRES: child is
  // neither this node nor one of its ancestors (not checked: the check walks
  // up the whole tree).
  void adopt(TxmlNode* child);
  bool is_self_or_ancestor_of(const TxmlNode* node) const;
  void copy_from(const TxmlNode& source);
  // The nodes below this one that the writer puts on paper.
  void find_written(std::unordered_set<const TxmlNode*>& written) const;
  void write_children(std::string& out) const;

  std::string FValue;
  std::string FName;
  TxmlNodeType FNodeType = TxmlNodeType::xnText;
  TxmlNode* FParent = nullptr;
  std::vector<std::unique_ptr<TxmlNode>> FNodes;
  std::unique_ptr<TStrAttrHash> FAttr;
};

// Reads a file into a new top node named "Root", which the caller owns; a
// missing file gives the empty top node. Throws platform::Exception when the
// file exists but cannot be read.
std::unique_ptr<TxmlNode> LoadXMLFile(const std::string& FileName);

}  // namespace foundation
