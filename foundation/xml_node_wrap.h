// Reference-counted views of XML nodes: IXMLNode over one element,
// IAttributeList over its attributes, and IXMLNodeAccess to get the element
// back from an IXMLNode.
//
// A wrapper never owns its node. A new wrapper is made each time a node is
// returned; a wrapper whose node has been destroyed must not be used again.
// Exceptions of these operations reach the caller directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/date_text.h"
#include "foundation/xml_node.h"

namespace foundation {

class IXMLNode;
using IXMLNodePtr = std::shared_ptr<IXMLNode>;

class IAttributeList {
 public:
  virtual ~IAttributeList() = default;
  // Throws platform::Exception "Not implemented".
  virtual void SetText(std::string_view Value) = 0;
  virtual std::string GetText() const = 0;
  virtual std::string GetValue(std::string_view Name) const = 0;
  virtual void SetValue(std::string_view Name, std::string_view Value) = 0;
  // name=value of attribute Index; throws EListError outside the attributes.
  virtual std::string GetItem(int Index) const = 0;
  virtual std::string GetName(int Index) const = 0;
  virtual int Count() const = 0;
};

class IXMLNode {
 public:
  virtual ~IXMLNode() = default;
  virtual std::string GetPath() const = 0;
  // nullptr when there is no child at Index.
  virtual IXMLNodePtr GetNode(int Index) const = 0;
  // Walks a "\"-separated path, creating missing elements.
  virtual IXMLNodePtr GetNodeByName(std::string_view Name) = 0;
  virtual std::string GetName() const = 0;
  virtual void SetName(std::string_view Value) = 0;
  virtual std::string GetValues(std::string_view Name) const = 0;
  virtual void SetValues(std::string_view Name, std::string_view Value) = 0;
  // True when the attribute is "1" or "True" in any letter case.
  virtual bool GetValueBool(std::string_view Name) const = 0;
  // Writes "True" or "False".
  virtual void SetValueBool(std::string_view Name, bool Value) = 0;
  virtual int GetValueInt(std::string_view Name) const = 0;
  virtual void SetValueInt(std::string_view Name, int Value) = 0;
  virtual std::string GetValue() const = 0;
  virtual void SetValue(std::string_view Value) = 0;
  virtual std::shared_ptr<IAttributeList> GetAttr() = 0;
  virtual IXMLNodePtr GetParent() const = 0;
  virtual void SetParent(const IXMLNodePtr& Value) = 0;
  virtual TDateTime GetValueDate(std::string_view Name) const = 0;
  virtual void SetValueDate(std::string_view Name, TDateTime Value) = 0;
  virtual int Count() const = 0;
  virtual void Clear() = 0;
  virtual IXMLNodePtr Insert(int Index) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Delete(std::string_view Name) = 0;
  virtual void Remove() = 0;
  // Exchanges the places of this node and Node among this node's siblings;
  // nothing when Node is not one of them.
  virtual void Swap(const IXMLNodePtr& Node) = 0;
  virtual IXMLNodePtr FindNode(std::string_view NodeName) const = 0;
  virtual IXMLNodePtr FindNode(std::string_view NodeName, int& Index) const = 0;
  virtual IXMLNodePtr GetNodeByAttr(std::string_view NodeName, std::string_view Attr,
                                    std::string_view Value) = 0;
  virtual IXMLNodePtr FindNodeByAttr(std::string_view NodeName, std::string_view Attr,
                                     std::string_view Value) const = 0;
  virtual IXMLNodePtr FindNodeByAttrRecursive(std::string_view NodeName, std::string_view Attr,
                                              std::string_view Value) const = 0;
  // Throws platform::Exception "not implemented".
  virtual void Sort(std::string_view AttrName, bool Desc) = 0;
  virtual uint64_t GetEnumValue(std::string_view Name, std::string_view EnumNames,
                                uint64_t Default) const = 0;
  virtual void SetEnumValue(std::string_view Name, std::string_view EnumNames, uint64_t Value) = 0;
  virtual int GetOrdValue(std::string_view Name, std::string_view EnumNames, int Default) const = 0;
  virtual void SetOrdValue(std::string_view Name, std::string_view EnumNames, int Value) = 0;
  virtual IXMLNodePtr Add() = 0;
  virtual IXMLNodePtr Add(std::string_view Name) = 0;
  virtual void CopyNode(const IXMLNodePtr& Node, bool AddNode) = 0;
  virtual void AddFile(const std::string& FileName, std::string_view AttrName) = 0;
  virtual void SaveToFile(const std::string& FileName) = 0;
  virtual void LoadFromFile(const std::string& FileName) = 0;
  virtual bool IsName(std::string_view Name) const = 0;
};

class IXMLNodeAccess {
 public:
  virtual ~IXMLNodeAccess() = default;
  virtual TxmlNode* Get_TXMLNode() const = 0;
  // The wrapper now wraps Value's node (nullptr for a null Value).
  virtual void Set_TXMLNode(const IXMLNodePtr& Value) = 0;
};

// An IXMLNode on `node`; nullptr for a null node.
IXMLNodePtr wrap_node(TxmlNode* node);
// The element behind an IXMLNode (through IXMLNodeAccess); nullptr for a null
// interface or one that gives no access.
TxmlNode* node_of(const IXMLNodePtr& node);

}  // namespace foundation
