/*
 * Keeps settings in a tree of TxmlNode and offers it through IXMLIni. The shared state is a top
 * node, a current key and a destination for Flush, where a stream goes before a file. Key
 * operations walk backslash paths and move the current key; value operations then read or write
 * attributes of that element, so a key has to be opened first. Public methods such as OpenKey and
 * WriteString wrap the private helpers in safecall, while the helpers throw their own exceptions
 * and call each other directly.
 */
#include "foundation/xml_ini.h"

#include <functional>
#include <iostream>

#include "foundation/atomic_file.h"
#include "foundation/file_utils.h"
#include "foundation/graphics_utils.h"
#include "foundation/number_text.h"
#include "foundation/unicode_text.h"
#include "foundation/word_utils.h"
#include "foundation/xml_parser.h"
#include "foundation/xml_text.h"
#include "platform/file.h"

namespace foundation {
namespace {

// The lines of a text as a string list splits them (CR LF, LF or CR; a
// final line break adds no empty line).
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t eol = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, eol));
    if (eol == std::string_view::npos) break;
    // CR LF counts as one break, and a break that ends the text leaves nothing to loop on: a, CR
    // LF, CR LF, b, LF gives "a", an empty line and "b".
    text.remove_prefix(text.compare(eol, 2, "\r\n") == 0 ? eol + 2 : eol + 1);
  }
  return lines;
}

// Only addresses are compared and only nodes reached from tree are followed, so node itself is
// never dereferenced; SetBookmark relies on this for an element that may have been destroyed. The
// recursion goes as deep as the tree.
bool contains_node(const TxmlNode* tree, const TxmlNode* node) {
  if (tree == node) return true;
  for (int i = 0; i < tree->Count(); ++i)
    if (contains_node(tree->GetChild(i), node)) return true;
  return false;
}

class TXMLIni : public IXMLIni {
 public:
  // The empty Root tree stands until set_file_name has loaded the file, and it stays when
  // file_name is empty. This first call flushes nothing, as there is neither a file name nor a
  // stream yet.
  explicit TXMLIni(const std::string& file_name) {
    FOwnedTree = std::make_unique<TxmlNode>();
    FOwnedTree->SetName("Root");
    FRoot = FOwnedTree.get();
    FNode = FRoot;
    set_file_name(file_name);
  }
  explicit TXMLIni(std::iostream& stream) : FStream(&stream) {
    FOwnedTree = std::make_unique<TxmlNode>();
    FOwnedTree->SetName("Root");
    FRoot = FOwnedTree.get();
    TxmlParser(FRoot).LoadFromStream(stream);
    FNode = FRoot;
  }
  // FOwnedTree stays empty, so this store does not destroy the tree it is given. FReadOnly and
  // FStream take their defaults rather than the other store's values: over a store without a file
  // name, Flush has nowhere to write and returns false.
  TXMLIni(TxmlNode* root, TxmlNode* current, std::string file_name)
      : FFileName(std::move(file_name)), FNode(current), FRoot(root) {}

  void SetFileName(const std::string& FileName) override {
    safecall([&] { set_file_name(FileName); });
  }
  std::string GetFileName() override { return FFileName; }
  bool GetReadOnly() override { return FReadOnly; }
  void SetKeyNode(const IXMLNodePtr& Node) override { FNode = node_of(Node); }
  IXMLNodePtr GetKeyNode() override { return wrap_node(FNode); }
  IXMLNodePtr GetCurrent() override { return wrap_node(FNode); }
  IXMLNodePtr GetRoot() override { return wrap_node(FRoot); }
  void SetRoot(const IXMLNodePtr& Node) override {
    safecall([&] {
      TxmlNode* root = node_of(Node);
      if (root == nullptr) throw platform::Exception("No top node");
      FRoot = root;
    });
  }
  void SetReadOnly(bool Value) override { FReadOnly = Value; }
  intptr_t GetBookmark() override { return reinterpret_cast<intptr_t>(FNode); }
  void SetBookmark(intptr_t Value) override {
    safecall([&] {
      // Zero, the bookmark of a store without a current key, passes the check and leaves no key
      // current.
      auto* node = reinterpret_cast<TxmlNode*>(Value);
      // A bookmark of an element that has gone since is refused, not followed.
      if (node != nullptr && !contains_node(FRoot, node))
        throw platform::Exception("Bookmark not found");
      FNode = node;
    });
  }
  void SectionClear() override {
    safecall([&] { section_clear(); });
  }
  void SectionDelete() override {
    safecall([&] {
      require_open_key();
      // The parent is read before Remove destroys the element that FNode points to. If the parent
      // is the top node, no key counts as open afterwards, and a write fails until one is opened.
      TxmlNode* parent = FNode->Parent();
      FNode->Remove();
      FNode = parent;
    });
  }
  int SectionCount() override {
    return FNode && FNode->Attributes() ? FNode->Attributes()->Count() : 0;
  }
  bool Flush() override { return flush(); }
  void Reload() override {
    safecall([&] { set_file_name(FFileName); });
  }
  bool Check() override { return FRoot->Check(); }
  void AddItem() override {
    safecall([] { throw platform::Exception("not implemented"); });
  }
  void MergeFileName(const std::string&) override {}
  bool FindKey(std::string_view Key) override {
    return safecall([&] {
      if (Key.empty()) {
        FNode = FRoot;
        return true;
      }
      // FNode moves with each match, so after a failure it rests on the deepest element found:
      // with only A\B present, A\B\C returns false and leaves A\B current. OpenKey without
      // CreateFlag leaves no key current on such a miss.
      FNode = start_of(Key);
      const CharSet backslash("\\");
      for (int i = 1, n = CountWords(Key, backslash); i <= n; ++i) {
        TxmlNode* child = FNode->FindNode(GetWordN(Key, i, backslash));
        if (child == nullptr) return false;
        FNode = child;
      }
      return true;
    });
  }
  bool OpenKey(std::string_view Key, bool CreateFlag, int Index) override {
    return safecall([&] { return open_key(Key, CreateFlag, Index); });
  }
  bool OpenKey(std::string_view Key, std::string_view Condition, bool CreateFlag) override {
    return safecall([&] { return open_key_where(Key, Condition, CreateFlag); });
  }
  IXMLNodePtr MoveKey(std::string_view SourceKey, std::string_view TargetKey) override {
    return safecall([&] {
      open_key(SourceKey, true, -1);
      TxmlNode* source = FNode;
      if (source == FRoot || source->Parent() == nullptr)
        throw platform::Exception("The top node cannot move");
      open_key(TargetKey, true, -1);
      TxmlNode* target = FNode;
      section_clear();
      target->SetParent(source->Parent());
      const std::string target_name = target->Name();
      target->SetName(source->Name());
      source->SetName(target_name);
      FNode = target;
      return wrap_node(target);
    });
  }
  void WriteString(std::string_view Name, std::string_view Value) override {
    safecall([&] { write(Name, Value); });
  }
  std::string ReadString(std::string_view Name, std::string_view Default) override {
    return safecall([&] { return read(Name, Default); });
  }
  void WriteInteger(std::string_view Name, int Value) override {
    safecall([&] { write(Name, std::to_string(Value)); });
  }
  int ReadInteger(std::string_view Name, int Default) override {
    return safecall([&] { return str_to_int_def(read(Name, {}), Default); });
  }
  void WriteBool(std::string_view Name, bool Value) override {
    safecall([&] { write(Name, Value ? "True" : "False"); });
  }
  bool ReadBool(std::string_view Name, bool Default) override {
    return safecall([&] {
      const std::string text = read(Name, {});
      if (text.empty()) return Default;
      // Any other non-empty text is false, whatever Default says: "yes" and "2" both read as
      // false.
      return text == "1" || equals_ascii_fold(text, "true");
    });
  }
  TRect ReadRect(std::string_view Name, const TRect& Default) override {
    return safecall([&] {
      TRect rect;
      StrToRect(read(Name, RectToStr(Default)), Default, rect);
      return rect;
    });
  }
  void WriteRect(std::string_view Name, const TRect& Value) override {
    safecall([&] { write(Name, RectToStr(Value)); });
  }
  TPoint ReadPoint(std::string_view Name, const TPoint& Default) override {
    return safecall([&] {
      const std::string text = read(Name, {});
      // The delimiter sets differ so that each bracket is dropped with the word it touches: in
      // "[3,7]" word 1 by ",[" is "3" and word 2 by ",]" is "7". Each coordinate has its own half
      // of Default as fallback.
      return TPoint{str_to_int_def(GetWordN(text, 1, CharSet(",[")), Default.X),
                    str_to_int_def(GetWordN(text, 2, CharSet(",]")), Default.Y)};
    });
  }
  void WritePoint(std::string_view Name, const TPoint& Value) override {
    safecall(
        [&] { write(Name, "[" + std::to_string(Value.X) + "," + std::to_string(Value.Y) + "]"); });
  }
  void WriteList(std::string_view Name, std::string_view Text, int Maximum) override {
    // current() demands only a current key, so a list may also hang below the top node, where
    // write refuses attributes. OpenNode reuses an existing child of that name, whose old children
    // are then replaced.
    safecall([&] { current()->OpenNode(Name)->WriteList(split_lines(Text), Maximum); });
  }
  std::string ReadList(std::string_view Name) override {
    return safecall([&] {
      const TxmlNode* list = current()->FindNode(Name);
      if (list == nullptr) return std::string();
      std::string text;
      for (int i = 0; i < list->Count(); ++i) text += list->GetChild(i)->Value() + "\r\n";
      return std::string(trim_blanks(text));
    });
  }
  int ReadOrdValue(std::string_view Name, std::string_view Names, int Default) override {
    return safecall([&] { return current()->GetOrdValue(Name, Names, Default); });
  }
  void WriteOrdValues(std::string_view Name, std::string_view Names, int Value) override {
    safecall([&] {
      require_open_key();
      FNode->SetOrdValue(Name, Names, Value);
    });
  }
  void Sort() override {
    safecall([] { throw platform::Exception("not implemented"); });
  }

 private:
  // Runs an operation; whatever it raises reaches the caller as the generic
  // safecall error.
  template <class F>
  static auto safecall(F&& operation) -> decltype(operation()) {
    try {
      return operation();
    } catch (...) {
      throw ESafecallException();
    }
  }

  TxmlNode* current() const {
    if (FNode == nullptr) throw platform::Exception("No current key");
    return FNode;
  }
  void require_open_key() const {
    if (FNode == nullptr || FNode == FRoot) throw IniException();
  }
  void write(std::string_view name, std::string_view value) {
    require_open_key();
    FNode->SetValues(name, value);
  }
  std::string read(std::string_view name, std::string_view fallback) const {
    require_open_key();
    const std::string value = FNode->GetValues(name);
    // A stored empty string cannot be told from a missing attribute: after an empty text is
    // written, ReadString returns its Default.
    return value.empty() ? std::string(fallback) : value;
  }
  void section_clear() {
    require_open_key();
    FNode->Clear();
    FNode->SetAttributes(nullptr);
  }

  // Where a key's walk starts: the top node, or the current key for a key
  // that begins with "\". Without a current key that fails, and no key is
  // open afterwards (none was).
  TxmlNode* start_of(std::string_view key) {
    if (!key.starts_with('\\')) return FRoot;
    if (FNode == nullptr) throw platform::Exception("Relative key without a current key");
    return FNode;
  }

  bool open_key(std::string_view key, bool create, int index) {
    if (key.empty()) {
      FNode = FRoot;
      return true;
    }
    TxmlNode* node = start_of(key);
    const CharSet backslash("\\");
    const int n = CountWords(key, backslash);
    for (int i = 1; i <= n; ++i) {
      const std::string name = GetWordN(key, i, backslash);
      // Only the last component honours index; those before it take the first match. FindNode
      // searches from the position after it, so index 0 skips the first child. The copy is needed
      // because FindNode writes the position found back into its argument.
      int from = i == n ? index : -1;
      TxmlNode* child = node->FindNode(name, from);
      if (child == nullptr) {
        if (!create) {
          FNode = nullptr;
          return false;
        }
        child = node->Add(name);
      }
      node = child;
    }
    // FNode changes only when the walk has ended, so an exception on the way leaves the earlier
    // key current.
    FNode = node;
    return true;
  }

  bool open_key_where(std::string_view key, std::string_view condition, bool create) {
    if (key.empty()) {
      FNode = FRoot;
      return true;
    }
    TxmlNode* node = start_of(key);
    const CharSet backslash("\\");
    const int n = CountWords(key, backslash);
    for (int i = 1; i <= n && node != nullptr; ++i) {
      const std::string name = GetWordN(key, i, backslash);
      node = i == n ? node->FindNode(name, condition) : node->FindNode(name);
    }
    if (node != nullptr) {
      FNode = node;
      return true;
    }
    FNode = nullptr;
    if (!create) return false;
    std::string_view path = key;
    if (path.ends_with('\\')) path.remove_suffix(1);
    // The last component is split off so that its parent can be opened or created without the
    // condition: "A\B\C" gives the name "C" and the parent "A\B\", while "C" alone gives an empty
    // parent path, which opens the top node.
    const size_t separator = path.find_last_of("\\:");
    const std::string_view name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (name.empty()) return false;
    // The parent path keeps its separators, so a relative key stays relative
    // (and fails, as no key is open now).
    const bool opened = open_key(
        separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1),
        true, -1);
    TxmlNode* created = FNode->Add(name);
    FNode = created;
    // The condition "id=5" becomes the attribute id with the value 5. Without "=" the whole
    // condition is the name and the value is empty; an empty condition writes no attribute.
    const size_t first = condition.find('=');
    const std::string_view attr_name = condition.substr(0, first);
    std::string_view attr_value;
    if (first != std::string_view::npos) {
      attr_value = condition.substr(first + 1);
      attr_value = attr_value.substr(0, attr_value.find('='));
    }
    if (!attr_name.empty()) created->SetValues(attr_name, attr_value);
    return opened;
  }

  void set_file_name(const std::string& file_name) {
    if (!FFileName.empty() || FStream != nullptr) flush();
    if (file_name == FFileName) return;
    // Loading comes before any member changes, so when it throws, the store keeps its old tree,
    // stream and file name.
    std::unique_ptr<TxmlNode> tree = LoadXMLFile(file_name);
    FStream = nullptr;
    FFileName = file_name;
    FOwnedTree = std::move(tree);
    // FRoot and FNode may have pointed into the tree that the assignment above destroyed, so both
    // are set again here.
    FRoot = FOwnedTree.get();
    FNode = FRoot;
  }

  bool flush() {
    if (FReadOnly) return false;
    try {
      const std::string text = FRoot->SaveToString();
      if (FStream != nullptr) {
        // Loading may have read the stream to its end and left eofbit set, which would make write
        // fail; clear resets the state but not the position.
        FStream->clear();
        FStream->write(text.data(), static_cast<std::streamsize>(text.size()));
        FStream->flush();
        return !FStream->fail();
      }
      if (FFileName.empty()) return false;
      const std::string folder = ExtractPathAny(FFileName);
      if (!folder.empty()) platform::File::create_folders(folder);
      write_file_atomically(FFileName, text);
      return true;
    } catch (...) {
      return false;
    }
  }

  std::string FFileName;
  // The current key, null after a failed OpenKey. It owns nothing, so code that destroys this
  // element has to point it elsewhere.
  TxmlNode* FNode = nullptr;
  bool FReadOnly = false;
  std::iostream* FStream = nullptr;
  std::unique_ptr<TxmlNode> FOwnedTree;  // the tree this store destroys with itself
  // Equals FOwnedTree.get() unless SetRoot or the constructor over another store's tree has set
  // it.
  TxmlNode* FRoot = nullptr;
};

}  // namespace

IXMLIniPtr CreateXMLIni(const std::string& FileName) {
  try {
    return std::make_shared<TXMLIni>(FileName);
  } catch (...) {
    throw ESafecallException();
  }
}

IXMLIniPtr CreateXMLIni(std::iostream& Stream) { return std::make_shared<TXMLIni>(Stream); }

IXMLIniPtr CreateXMLIni(const IXMLIniPtr& XMLIni) {
  return std::make_shared<TXMLIni>(node_of(XMLIni->GetRoot()), node_of(XMLIni->GetKeyNode()),
                                   XMLIni->GetFileName());
}

}  // namespace foundation
