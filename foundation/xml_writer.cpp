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

void TxmlNode::write(std::string& out, int level) const {
  if (FValue == kPackageComment) return;
  const std::string indent(2 * level, ' ');
  const bool has_children = !FNodes.empty();
  std::string head;
  if (FNodeType == TxmlNodeType::xnComment && !FValue.empty()) {
    head = indent + "<!--" + comment_text(FValue) + "-->";
  } else {
    if (FNodeType == TxmlNodeType::xnComment && FName.empty() && FNodes.empty()) return;
    head = indent + "<" + FName;
    if (FAttr) {
      for (int i = 0; i < FAttr->Count(); ++i)
        head += " " + FAttr->Item(i).Name + "=\"" + escape_attribute(FAttr->Item(i).Value) + "\"";
    }
    if (has_children) {
      head += FAttr ? " >" : ">";
      if (!FValue.empty()) head += escape_text(FValue);
    } else if (FValue.empty()) {
      head += " />";
      if (FName.empty() && (!FAttr || FAttr->Count() == 0)) return;  // "< />"
    } else {
      head += ">" + escape_text(FValue) + "</" + FName + ">";
    }
  }
  out += head;
  out += "\r\n";
  if (FNodeType == TxmlNodeType::xnComment && !FValue.empty()) return;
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
