// The XML writer: an indented text with a fixed head, lines ended by CR LF.
// Trees come from files and may nest as deep as the file does, so the writer
// walks them with explicit work lists rather than by recursion.
#include <algorithm>
#include <ostream>
#include <unordered_set>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/xml_node.h"
#include "foundation/xml_text.h"

namespace foundation {
namespace {

constexpr std::string_view kPackageComment = "created by Marrowind XML package";
// Indentation stops growing here: deeper levels are written at this
// indentation, which keeps the text of a deep tree proportional to its nodes
// (readers skip the spaces either way).
constexpr int kMaxIndentLevel = 32;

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

void put_indent(std::string& out, int level) {
  out.append(2 * static_cast<size_t>(std::min(level, kMaxIndentLevel)), ' ');
}

}  // namespace

// Whether the writer puts anything of each node below this one on paper: not
// the package comment, and not a node with no name, attribute, text or
// written child. One pass from the deepest nodes up.
void TxmlNode::find_written(std::unordered_set<const TxmlNode*>& written) const {
  std::vector<const TxmlNode*> order;  // every node below this one, parents first
  for (const auto& child : FNodes) order.push_back(child.get());
  for (size_t i = 0; i < order.size(); ++i)
    for (const auto& child : order[i]->FNodes) order.push_back(child.get());
  for (size_t i = order.size(); i-- > 0;) {
    const TxmlNode* node = order[i];
    if (node->FValue == kPackageComment) continue;
    bool shown =
        !node->FName.empty() || !node->FValue.empty() || (node->FAttr && node->FAttr->Count() > 0);
    for (size_t c = 0; !shown && c < node->FNodes.size(); ++c)
      shown = written.count(node->FNodes[c].get()) != 0;
    if (shown) written.insert(node);
  }
}

void TxmlNode::write_children(std::string& out) const {
  std::unordered_set<const TxmlNode*> written;
  find_written(written);
  const auto has_written_children = [&](const TxmlNode& node) {
    for (const auto& child : node.FNodes)
      if (written.count(child.get()) != 0) return true;
    return false;
  };
  // Open elements whose children are being written: the node, the next
  // child to write, and its level.
  struct Open {
    const TxmlNode* node;
    size_t next;
    int level;
  };
  std::vector<Open> open{{this, 0, 0}};
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.node->FNodes.size()) {
      if (top.node != this) {
        put_indent(out, top.level);
        out += "</";
        out += top.node->FName;
        out += ">\r\n";
      }
      open.pop_back();
      continue;
    }
    const TxmlNode& node = *top.node->FNodes[top.next++];
    const int level = top.level + 1;
    if (written.count(&node) == 0) continue;
    put_indent(out, level);
    if (node.FNodeType == TxmlNodeType::xnComment && !node.FValue.empty()) {
      out += "<!--";
      out += comment_text(node.FValue);
      out += "-->\r\n";
      continue;
    }
    const bool has_children = has_written_children(node);
    out += '<';
    out += node.FName;
    if (node.FAttr) {
      for (int i = 0; i < node.FAttr->Count(); ++i) {
        out += ' ';
        out += node.FAttr->Item(i).Name;
        out += "=\"";
        out += escape_attribute(node.FAttr->Item(i).Value);
        out += '"';
      }
    }
    if (has_children) {
      out += node.FAttr ? " >" : ">";
      if (!node.FValue.empty()) out += escape_text(node.FValue);
    } else if (node.FValue.empty()) {
      out += " />";
    } else {
      out += '>';
      out += escape_text(node.FValue);
      out += "</";
      out += node.FName;
      out += '>';
    }
    out += "\r\n";
    if (has_children) open.push_back({&node, 0, level});  // `top` is not used after this
  }
}

std::string TxmlNode::SaveToString(std::string_view Encoding) const {
  std::string out = "<?xml version=\"1.0\"";
  if (!Encoding.empty()) out += " encoding=\"" + std::string(Encoding) + "\"";
  out += "?>\r\n<!-- ";
  out += kPackageComment;
  out += " -->\r\n";
  write_children(out);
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
