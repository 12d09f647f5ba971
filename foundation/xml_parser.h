// The tolerant XML reader: builds whatever tree its token rules give and
// never reports a syntax error. It holds no state beyond one parse; the tree
// belongs to whoever owns its top node.
//
// The reader walks the bytes once, never reads outside the input and always
// advances, so any input, however malformed, ends in a tree.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml_node.h"

namespace foundation {

enum class TxmlTokenType { xtTag, xtEndTag, xtComment, xtText, xtNone };

class TxmlParser {
 public:
  // Parses into Root, or into a new top node named "Root" when Root is null
  // (the caller then owns Root() and destroys it). The parser never owns the
  // tree: Root() outlives the parser.
  explicit TxmlParser(TxmlNode* Root = nullptr);
  TxmlNode* Root() const { return FRoot; }
  const std::string& Encoding() const { return FEncoding; }

  // When the file exists, reads it whole and parses it; a missing file
  // changes nothing. Throws platform::Exception when it exists but cannot be read.
  void LoadFromFile(const std::string& FileName);
  // Parses from the stream's current position to its end.
  void LoadFromStream(std::istream& Stream);
  // Parses a text held in memory.
  void LoadFromString(std::string_view Text);
  void SaveToFile(const std::string& FileName) const;

 private:
  std::string FEncoding;
  TxmlNode* FRoot;
};

// Reads the whole file; false when it does not exist. Throws
// platform::Exception "Cannot open file \"%s\". %s" when it exists but cannot be read.
bool read_whole_file(const std::string& file_name, std::string& bytes);

}  // namespace foundation
