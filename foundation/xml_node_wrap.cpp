/*
 * Puts reference-counted interface objects in front of plain TxmlNode pointers and forwards nearly
 * all work to the node. wrap_node turns a node into an interface pointer and node_of turns it
 * back, with null standing for null both ways. Wrappers do not own nodes: the tree does, so
 * releasing a wrapper leaves the node alone, and destroying the node leaves its wrappers pointing
 * at nothing. Each wrap_node call makes a new object, so two wrappers of one node differ as
 * pointers; compare the results of node_of instead.
 */
#include "foundation/xml_node_wrap.h"

#include <algorithm>

#include "foundation/list_error.h"
#include "foundation/number_text.h"
#include "foundation/unicode_text.h"
#include "platform/exception.h"

namespace foundation {
namespace {

// Keeps no copy of the attributes: each call asks the node, so changes made elsewhere show at
// once.
class TAttributeList : public IAttributeList {
 public:
  explicit TAttributeList(TxmlNode* node) : FNode(node) {}
  void SetText(std::string_view) override { throw platform::Exception("Not implemented"); }
  std::string GetText() const override { return FNode->AttrText(); }
  std::string GetValue(std::string_view Name) const override { return FNode->GetValues(Name); }
  void SetValue(std::string_view Name, std::string_view Value) override {
    FNode->SetValues(Name, Value);
  }
  std::string GetItem(int Index) const override {
    const TAttrRec& item = at(Index);
    // The value is given unescaped and unquoted, unlike in GetText.
    return item.Name + "=" + item.Value;
  }
  std::string GetName(int Index) const override { return at(Index).Name; }
  // A node has no table until it first gets attributes; that counts as 0.
  int Count() const override { return FNode->Attributes() ? FNode->Attributes()->Count() : 0; }

 private:
  const TAttrRec& at(int Index) const {
    // Also covers the node without a table: Count() is then 0, every index fails, and the null
    // pointer below is not reached.
    if (Index < 0 || Index >= Count()) throw EListError::out_of_bounds(Index);
    return FNode->Attributes()->Item(Index);
  }
  // Borrowed. A list handed out earlier stays with this node even after its wrapper turns to
  // another.
  TxmlNode* FNode;
};

// The second base is what lets node_of get the node back out of an interface pointer.
class TXMLNodeWrap : public IXMLNode, public IXMLNodeAccess {
 public:
  explicit TXMLNodeWrap(TxmlNode* node) : FNode(node) {}

  TxmlNode* Get_TXMLNode() const override { return FNode; }
  void Set_TXMLNode(const IXMLNodePtr& Value) override {
    FNode = node_of(Value);
    // The cached list is bound to the old node, so GetAttr has to build a new one.
    FAttr.reset();
  }

  std::string GetPath() const override { return FNode->Path(); }
  // An index outside the children gives a null interface pointer, not an exception.
  IXMLNodePtr GetNode(int Index) const override { return wrap_node(FNode->GetChild(Index)); }
  // Creates the missing elements of the path; use FindNode to look without changing the tree.
  IXMLNodePtr GetNodeByName(std::string_view Name) override {
    return wrap_node(FNode->GetNode(Name));
  }
  std::string GetName() const override { return FNode->Name(); }
  void SetName(std::string_view Value) override { FNode->SetName(Value); }
  std::string GetValues(std::string_view Name) const override { return FNode->GetValues(Name); }
  void SetValues(std::string_view Name, std::string_view Value) override {
    FNode->SetValues(Name, Value);
  }
  bool GetValueBool(std::string_view Name) const override {
    const std::string text = FNode->GetValues(Name);
    // Any text other than these two, the empty one included, reads as false.
    return text == "1" || equals_ascii_fold(text, "True");
  }
  void SetValueBool(std::string_view Name, bool Value) override {
    FNode->SetValues(Name, Value ? "True" : "False");
  }
  int GetValueInt(std::string_view Name) const override { return FNode->GetValueInt(Name); }
  void SetValueInt(std::string_view Name, int Value) override {
    FNode->SetValues(Name, std::to_string(Value));
  }
  std::string GetValue() const override { return FNode->Value(); }
  void SetValue(std::string_view Value) override { FNode->SetValue(Value); }
  std::shared_ptr<IAttributeList> GetAttr() override {
    // Built on first use and then shared by later calls until the wrapper gets another node.
    if (!FAttr) FAttr = std::make_shared<TAttributeList>(FNode);
    return FAttr;
  }
  IXMLNodePtr GetParent() const override { return wrap_node(FNode->Parent()); }
  // A null Value detaches the node. No wrapper will free it, so the caller must attach it again or
  // destroy it.
  void SetParent(const IXMLNodePtr& Value) override { FNode->SetParent(node_of(Value)); }
  TDateTime GetValueDate(std::string_view Name) const override {
    return parse_attribute_date(FNode->GetValues(Name), current_date());
  }
  void SetValueDate(std::string_view Name, TDateTime Value) override {
    FNode->SetValues(Name, format_attribute_date(Value));
  }
  int Count() const override { return FNode->Count(); }
  void Clear() override { FNode->Clear(); }
  IXMLNodePtr Insert(int Index) override { return wrap_node(FNode->Insert(Index)); }
  void Delete(int Index) override { FNode->Delete(Index); }
  void Delete(std::string_view Name) override { FNode->Delete(Name); }
  void Remove() override {
    // The pointer is cleared first so that this wrapper does not keep the address of a destroyed
    // node. It then has no node until Set_TXMLNode supplies one.
    TxmlNode* node = FNode;
    FNode = nullptr;
    node->Remove();
  }
  void Swap(const IXMLNodePtr& Node) override {
    TxmlNode* other = node_of(Node);
    TxmlNode* parent = FNode->Parent();
    // Only siblings are exchanged; anything else leaves the tree as it is.
    if (other == nullptr || other == FNode || parent == nullptr || other->Parent() != parent)
      return;
    int a = FNode->Index(), b = other->Index();
    // The two moves rely on a being the lower position. With A B C D, a = 1 and b = 3, the first
    // gives A D B C; B now stands at a + 1, and the second takes it to 3: A D C B. For neighbours
    // the second move stays in place.
    if (a > b) std::swap(a, b);
    parent->Move(b, a);
    parent->Move(a + 1, b);
  }
  IXMLNodePtr FindNode(std::string_view NodeName) const override {
    // TxmlNode::FindNode would return the node itself for an empty name; here that counts as not
    // found.
    if (NodeName.empty()) return nullptr;
    return wrap_node(FNode->FindNode(NodeName));
  }
  IXMLNodePtr FindNode(std::string_view NodeName, int& Index) const override {
    // Index is left unchanged in this case.
    if (NodeName.empty()) return nullptr;
    return wrap_node(FNode->FindNode(NodeName, Index));
  }
  IXMLNodePtr GetNodeByAttr(std::string_view NodeName, std::string_view Attr,
                            std::string_view Value) override {
    TxmlNode* node = FNode->FindNodeByAttr(NodeName, Attr, Value);
    // Finds or creates: the new child gets the attribute, so that a repeated call can find it.
    if (node == nullptr) {
      node = FNode->Add(NodeName);
      node->SetValues(Attr, Value);
    }
    return wrap_node(node);
  }
  IXMLNodePtr FindNodeByAttr(std::string_view NodeName, std::string_view Attr,
                             std::string_view Value) const override {
    return wrap_node(FNode->FindNodeByAttr(NodeName, Attr, Value));
  }
  IXMLNodePtr FindNodeByAttrRecursive(std::string_view NodeName, std::string_view Attr,
                                      std::string_view Value) const override {
    return wrap_node(FNode->FindNodeByAttrRecursive(NodeName, Attr, Value));
  }
  void Sort(std::string_view, bool) override { throw platform::Exception("not implemented"); }
  uint64_t GetEnumValue(std::string_view Name, std::string_view EnumNames,
                        uint64_t Default) const override {
    return FNode->GetEnumValue(Name, EnumNames, Default);
  }
  void SetEnumValue(std::string_view Name, std::string_view EnumNames, uint64_t Value) override {
    FNode->SetEnumValue(Name, EnumNames, Value);
  }
  int GetOrdValue(std::string_view Name, std::string_view EnumNames, int Default) const override {
    return FNode->GetOrdValue(Name, EnumNames, Default);
  }
  void SetOrdValue(std::string_view Name, std::string_view EnumNames, int Value) override {
    FNode->SetOrdValue(Name, EnumNames, Value);
  }
  // The new node belongs to this node's children and outlives the returned wrapper.
  IXMLNodePtr Add() override { return wrap_node(FNode->Add()); }
  IXMLNodePtr Add(std::string_view Name) override { return wrap_node(FNode->Add(Name)); }
  void CopyNode(const IXMLNodePtr& Node, bool AddNode) override {
    // A null Node reaches TxmlNode::CopyNode as nullptr, which does nothing.
    FNode->CopyNode(node_of(Node), AddNode);
  }
  void AddFile(const std::string& FileName, std::string_view AttrName) override {
    FNode->AddFile(FileName, AttrName);
  }
  void SaveToFile(const std::string& FileName) override { FNode->SaveToFile(FileName); }
  void LoadFromFile(const std::string& FileName) override { FNode->LoadFromFile(FileName); }
  bool IsName(std::string_view Name) const override { return FNode->IsName(Name); }

 private:
  TxmlNode* FNode;
  // Null until GetAttr is called; when set by it, bound to the FNode of that moment.
  std::shared_ptr<IAttributeList> FAttr;
};

}  // namespace

IXMLNodePtr wrap_node(TxmlNode* node) {
  return node == nullptr ? nullptr : std::make_shared<TXMLNodeWrap>(node);
}

TxmlNode* node_of(const IXMLNodePtr& node) {
  // The cast gives null both for a null pointer and for an IXMLNode implementation without
  // IXMLNodeAccess, so callers cannot tell the two apart.
  const auto* access = dynamic_cast<const IXMLNodeAccess*>(node.get());
  return access == nullptr ? nullptr : access->Get_TXMLNode();
}

}  // namespace foundation
