// The XML writer: an indented text with a fixed head, lines ended by CR LF.
#include <ostream>

#include "foundation/atomic_file.h"
#include "foundation/xml_node.h"
#include "foundation/xml_text.h"

namespace foundation {
namespace {

constexpr std::string_view kPackageComment = "created by Marrowind XML package";

// A comment's text as it can stand between "<!--" and "-->": an inner "-->"
// gets a space before its ">".
std::string comment_text(std::string_view value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    text += value[i];
    if (value.compare(i, 3, "-->") == 0) text += "- ", i += 1;
  }
  return text;
}

}  // namespace

// Whether the writer puts anything of the node on paper: not the package
// comment, and not a node with no name, attribute, text or written child.
bool TxmlNode::is_written() const {
  if (FValue == kPackageComment) return false;
  if (!FName.empty() || !FValue.empty() || (FAttr && FAttr->Count() > 0)) return true;
  return has_written_children();
}

bool TxmlNode::has_written_children() const {
  for (const auto& child : FNodes)
    if (child->is_written()) return true;
  return false;
}

void TxmlNode::write(std::string& out, int level) const {
  if (!is_written()) return;
  const std::string indent(2 * level, ' ');
  if (FNodeType == TxmlNodeType::xnComment && !FValue.empty()) {
    out += indent + "<!--" + comment_text(FValue) + "-->\r\n";
    return;
  }
  const bool has_children = has_written_children();
  std::string head = indent + "<" + FName;
  if (FAttr) {
    for (int i = 0; i < FAttr->Count(); ++i)
      head += " " + FAttr->Item(i).Name + "=\"" + escape_attribute(FAttr->Item(i).Value) + "\"";
  }
  if (has_children) {
    head += FAttr ? " >" : ">";
    if (!FValue.empty()) head += escape_text(FValue);
  } else if (FValue.empty()) {
    head += " />";
  } else {
    head += ">" + escape_text(FValue) + "</" + FName + ">";
  }
  out += head;
  out += "\r\n";
  if (!has_children) return;
  for (const auto& child : FNodes) child->write(out, level + 1);
  out += indent + "</" + FName + ">\r\n";
}

std::string TxmlNode::SaveToString(std::string_view Encoding) const {
  std::string out = "<?xml version=\"1.0\"";
  if (!Encoding.empty()) out += " encoding=\"" + std::string(Encoding) + "\"";
  out += "?>\r\n<!-- ";
  out += kPackageComment;
  out += " -->\r\n";
  for (const auto& child : FNodes) child->write(out, 1);
  return out;
}

void TxmlNode::SaveToStream(std::ostream& Stream, std::string_view Encoding) const {
  const std::string text = SaveToString(Encoding);
  Stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void TxmlNode::SaveToFile(const std::string& FileName, std::string_view Encoding) const {
  write_file_atomically(FileName, SaveToString(Encoding));
}

}  // namespace foundation
