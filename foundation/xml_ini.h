// Ini-style settings kept in one XML file: a key is a path of elements
// separated by "\", a value is an attribute of the element that is the
// current key. The window layout and the property objects are stored here.
//
// Failures: every operation of IXMLIni catches whatever is raised inside it
// (IniException "Open key before writing" for a value operation without an
// open key, "not implemented", file and list errors) and reports it to the
// caller as ESafecallException "Exception in safecall method"; the inner text
// does not reach the caller. Flush reports a failed write as false.
//
// A key is open when the current key is an element other than the top node:
// values never live on the top node. Stores are used from one thread.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/geometry.h"
#include "foundation/xml_node.h"
#include "foundation/xml_node_wrap.h"
#include "platform/exception.h"

namespace foundation {

// Raised inside the store when a value operation finds no open key.
class IniException : public platform::Exception {
 public:
  IniException() : platform::Exception("Open key before writing") {}
};

// What the caller of a settings store sees of any failure inside it.
class ESafecallException : public platform::Exception {
 public:
  ESafecallException() : platform::Exception("Exception in safecall method") {}
};

class IXMLIni;
using IXMLIniPtr = std::shared_ptr<IXMLIni>;

class IXMLIni {
 public:
  virtual ~IXMLIni() = default;
  // Flushes when the store has a file name or a stream; then, for another
  // name, forgets the stream, loads that file (missing: an empty tree) and
  // makes the top node current.
  virtual void SetFileName(const std::string& FileName) = 0;
  virtual std::string GetFileName() = 0;
  virtual bool GetReadOnly() = 0;
  virtual void SetKeyNode(const IXMLNodePtr& Node) = 0;
  // The current key; nullptr when none.
  virtual IXMLNodePtr GetKeyNode() = 0;
  virtual IXMLNodePtr GetCurrent() = 0;
  virtual IXMLNodePtr GetRoot() = 0;
  // Node's element becomes the top node; what the store owns does not change.
  virtual void SetRoot(const IXMLNodePtr& Node) = 0;
  virtual void SetReadOnly(bool Value) = 0;
  // The current key as an opaque integer, for SetBookmark.
  virtual intptr_t GetBookmark() = 0;
  // The bookmarked element becomes current again; fails when it is no longer
  // in the tree.
  virtual void SetBookmark(intptr_t Value) = 0;
  // REQUIRES an open key: removes every attribute and child of it.
  virtual void SectionClear() = 0;
  // REQUIRES an open key: destroys it; its parent becomes current.
  virtual void SectionDelete() = 0;
  // Attributes of the current key (0 when none).
  virtual int SectionCount() = 0;
  // Writes the tree (to the stream, or atomically to the file after creating
  // its folders); false when read-only or when writing failed.
  virtual bool Flush() = 0;
  virtual void Reload() = 0;
  virtual bool Check() = 0;
  virtual void AddItem() = 0;
  virtual void MergeFileName(const std::string& FileName) = 0;
  // Walks the key without creating; the current key moves down as far as the
  // path exists. True when all of it exists.
  virtual bool FindKey(std::string_view Key) = 0;
  // Opens the key (creating missing elements with CreateFlag); the last
  // component is the first match after position Index. False, with no key
  // open, when a component is missing and CreateFlag is off.
  virtual bool OpenKey(std::string_view Key, bool CreateFlag, int Index = -1) = 0;
  // As OpenKey, but the last component must meet every line name=value of
  // Condition; with CreateFlag a missing one is created with the first
  // name=value pair of Condition as its attribute.
  virtual bool OpenKey(std::string_view Key, std::string_view Condition, bool CreateFlag) = 0;
  bool OpenKey(std::string_view Key, const char* Condition, bool CreateFlag) {
    return OpenKey(Key, std::string_view(Condition), CreateFlag);
  }
  virtual IXMLNodePtr MoveKey(std::string_view SourceKey, std::string_view TargetKey) = 0;
  virtual void WriteString(std::string_view Name, std::string_view Value) = 0;
  // The attribute, or Default when it is missing or empty.
  virtual std::string ReadString(std::string_view Name, std::string_view Default) = 0;
  virtual void WriteInteger(std::string_view Name, int Value) = 0;
  virtual int ReadInteger(std::string_view Name, int Default) = 0;
  // "True" or "False".
  virtual void WriteBool(std::string_view Name, bool Value) = 0;
  // Default when missing or empty; else true exactly for "1" and "true" in
  // any letter case.
  virtual bool ReadBool(std::string_view Name, bool Default) = 0;
  virtual TRect ReadRect(std::string_view Name, const TRect& Default) = 0;
  // "[Left,Top,Right,Bottom]".
  virtual void WriteRect(std::string_view Name, const TRect& Value) = 0;
  virtual TPoint ReadPoint(std::string_view Name, const TPoint& Default) = 0;
  // "[X,Y]".
  virtual void WritePoint(std::string_view Name, const TPoint& Value) = 0;
  // The child element Name of the current key gets one child "Item" per line
  // of Text (at most Maximum when it is above 0).
  virtual void WriteList(std::string_view Name, std::string_view Text, int Maximum) = 0;
  // The texts of that element's children joined by CR LF, trimmed; empty
  // when it is missing.
  virtual std::string ReadList(std::string_view Name) = 0;
  virtual int ReadOrdValue(std::string_view Name, std::string_view Names, int Default) = 0;
  virtual void WriteOrdValues(std::string_view Name, std::string_view Names, int Value) = 0;
  virtual void Sort() = 0;
};

// A store on a file: the file is loaded (missing: an empty tree) and the top
// node is current.
IXMLIniPtr CreateXMLIni(const std::string& FileName);
// A store read from the stream's current position; Flush writes back to the
// stream at its position then. The stream must outlive the store.
IXMLIniPtr CreateXMLIni(std::iostream& Stream);
// A second store over the tree of another: same top node, current key and
// file name; it does not own the tree, which must outlive it.
IXMLIniPtr CreateXMLIni(const IXMLIniPtr& XMLIni);

}  // namespace foundation
