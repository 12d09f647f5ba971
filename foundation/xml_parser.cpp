/*
 * Turns XML bytes into a tree of TxmlNode and reads whole files for that purpose. Each load that
 * finds its input ends in LoadFromString, which runs a fresh Reader over the text. There parse
 * alternates between NextToken, which leaves one token in type_, value_ and pending_, and step,
 * which applies it to the tree and returns the node that is current next. The scanning methods
 * share cur_, the byte being looked at, and prev_word_, bytes read ahead that the next ReadToken
 * or ReadName must start with, so each depends on where the one before it stopped.
 */
#include "foundation/xml_parser.h"

#include <cerrno>
#include <cstring>
#include <istream>
#include <iterator>

#include "foundation/unicode_text.h"
#include "foundation/xml_text.h"
#include "platform/exception.h"
#include "platform/file.h"

namespace foundation {
namespace {

bool is_separator(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// Only the space byte counts, so a piece such as CR LF still becomes an xtText token; step then
// drops it through is_blank.
bool is_spaces_only(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// Whitespace between elements: such a piece ends a token but never replaces
// the text an element already has.
bool is_blank(std::string_view text) { return trim_blanks(text).empty(); }

// One parse over a text held in memory.
class Reader {
 public:
  Reader(std::string_view input, TxmlNode* root) : input_(input), root_(root) {}

  void parse() {
    root_->Clear();
    // The scanners look at cur_ before they read, so it must be filled first. Empty input sets
    // eof_ here and leaves just the cleared root.
    ReadChar();
    TxmlNode* current = root_;
    for (;;) {
      NextToken();
      if (type_ == TxmlTokenType::xtNone) break;
      current = step(current);
    }
  }

 private:
  // At the end of the input cur_ keeps the last byte, so callers must test the result or eof_
  // before trusting cur_.
  bool ReadChar() {
    if (pos_ >= input_.size()) {
      eof_ = true;
      return false;
    }
    cur_ = input_[pos_++];
    return true;
  }

  TxmlNode* step(TxmlNode* current) {
    switch (type_) {
      case TxmlTokenType::xtTag: {
        TxmlNode* element = current->Add(value_);
        // The table passes to the element, and ReadAttributes makes a new one when pending_ is
        // null. An empty table stays here for reuse.
        if (pending_ && pending_->Count() > 0) element->SetAttributes(std::move(pending_));
        return element;
      }
      case TxmlTokenType::xtEndTag:
        // The root may have a parent of its own, since TxmlNode::LoadFromFile parses into any
        // node. The tests against root_ here and below keep later nodes from landing outside it.
        if (value_ == "/>") return current == root_ ? root_ : current->Parent();
        // An end tag closes the nearest open element of that name and whatever is still open
        // inside it: in <a><b><c></a> the walk goes c, b, a and continues in a's parent. A name
        // that matches nothing leads back to the root.
        for (TxmlNode* open = current; open != nullptr; open = open->Parent()) {
          if (open == root_) break;
          if (open->IsName(value_)) return open->Parent() ? open->Parent() : root_;
        }
        return root_;
      case TxmlTokenType::xtComment: {
        TxmlNode* comment = current->Add();
        comment->SetNodeType(TxmlNodeType::xnComment);
        comment->SetValue(trim_blanks(value_));
        return current;
      }
      case TxmlTokenType::xtText:
        // Trimming comes before decoding, so a blank written as a reference survives: " &#32;a" is
        // stored as " a".
        if (!is_blank(value_)) current->SetValue(decode_entities(trim_blanks(value_)));
        return current;
      case TxmlTokenType::xtNone:
        break;
    }
    return current;
  }

  void NextToken() {
    type_ = TxmlTokenType::xtNone;
    value_.clear();
    // Emptied here and not after the tag is read, because step still needs the attributes once
    // NextToken has returned.
    if (pending_) pending_->Clear();
    while (type_ == TxmlTokenType::xtNone && (!eof_ || !prev_word_.empty())) {
      const std::string piece = ReadToken();
      if (piece == "<") {
        const std::string name = ReadName();
        if (name == "?" || name == "!") {
          ReadAttributes(true);
        } else if (name == "!--") {
          type_ = TxmlTokenType::xtComment;
          value_ = ReadComment();
        } else {
          type_ = TxmlTokenType::xtTag;
          value_ = name;
          ReadAttributes(true);
        }
      } else if (piece == "/>") {
        type_ = TxmlTokenType::xtEndTag;
        value_ = piece;
      } else if (piece == "</") {
        type_ = TxmlTokenType::xtEndTag;
        value_ = ReadName();
        ReadAttributes(false);
      } else if (!piece.empty() && !is_spaces_only(piece)) {
        type_ = TxmlTokenType::xtText;
        value_ = piece;
        // ReadToken returns a lone ">" without moving past it; without this step the same piece
        // would come back forever.
        if (piece == ">") ReadChar();
      }
    }
  }

  // A run of text stops before "<" and leaves it current, so "hi</a>" gives "hi" and, on the next
  // call, "</".
  std::string ReadToken() {
    std::string token = std::move(prev_word_);
    prev_word_.clear();
    while (!eof_) {
      const char c = cur_;
      if (c == '<') {
        if (token.empty()) {
          token = "<";
          if (ReadChar()) {
            if (cur_ == '/') {
              token += '/';
            } else {
              // One byte had to be read to tell "<" from "</"; it is the first of the name, and
              // ReadName takes it from here.
              prev_word_ = std::string(1, cur_);
            }
          }
        }
        return token;
      }
      if (c == '/') {
        if (!ReadChar()) {
          token += '/';
          return token;
        }
        if (cur_ == '>') {
          // The text before "/>" must go out first. The kept "/" meets the current ">" in the next
          // call and gives "/>".
          prev_word_ = "/";
          return token;
        }
        token += '/';
        // A "<" right after "/" still opens a tag, so a text ending in "/"
        // survives being written before its end tag.
        if (cur_ == '<') continue;
        token += cur_;
      } else if (c == '>') {
        if (token == "/") {
          token += '>';
          ReadChar();
          return token;
        }
        if (token.empty()) token = ">";
        return token;
      } else {
        token += c;
      }
      ReadChar();
    }
    return token;
  }

  // Leaves the separator that ends the name current, because ReadAttributes must still see a ">"
  // or "/" there.
  std::string ReadName() {
    std::string name = std::move(prev_word_);
    prev_word_.clear();
    while (ReadChar()) {
      const char c = cur_;
      if (c == '?') return "?";
      // Tested before the name == "!" check below, so that "!" can grow through "!-" to "!--". In
      // "<!DOCTYPE" the "D" ends the name as "!" instead.
      if (c == '-') {
        name += c;
        if (name == "!--") return name;
        continue;
      }
      if (is_separator(c) || name == "?" || name == "!") return name;
      name += c;
    }
    return name;
  }

  // Reads the rest of a tag; the attributes go to the pending table when
  // `keep` is set and are thrown away otherwise.
  void ReadAttributes(bool keep) {
    if (keep && !pending_) pending_ = std::make_unique<TStrAttrHash>();
    const auto add = [&](std::string_view name, std::string_view value) {
      if (keep) pending_->Add(name, decode_entities(trim_blanks(value)));
    };
    std::string word, saved_name;
    bool after_separator = false, expect_value = false;
    while (!eof_) {
      const char c = cur_;
      if (c == '"' && expect_value) {
        // word still holds the attribute name, since "=" copies it to saved_name without clearing
        // it.
        add(word, ReadQuoted());
        word.clear();
        after_separator = expect_value = false;
        continue;
      }
      if (is_separator(c)) {
        const bool before_was_separator = after_separator;
        bool ended = false, plain = true;
        if (c == '/') {
          if (ReadChar() && cur_ == '>') {
            // The ">" stays current and "/" is kept back, so the next token is the "/>" that
            // closes this element.
            prev_word_ = "/";
            ended = true;
          } else {
            // A slash not followed by ">" belongs to the word. In p=/x it starts the value, so the
            // name still in word is cleared first.
            if (before_was_separator) word.clear();
            word += '/';
            if (!eof_) word += cur_;
            plain = false;
          }
        } else if (c == '>') {
          ended = true;
          ReadChar();
        }
        // Ends an unquoted value: in w=10 followed by a space, word is "10" and saved_name is "w".
        // A separator right after "=" adds nothing, so in w= "10" the quote is still awaited.
        if (!before_was_separator && plain && expect_value) {
          add(saved_name, word);
          word.clear();
          expect_value = false;
        }
        if (ended) return;
        after_separator = plain;
        if (c != '>') ReadChar();
        continue;
      }
      if (c == '=' && !expect_value) {
        saved_name = word;
        expect_value = true;
        // Makes the first byte of an unquoted value replace the name in word.
        after_separator = true;
      } else {
        if (after_separator) word.clear();
        word += c;
        after_separator = false;
      }
      ReadChar();
    }
  }

  // The bytes up to the next double quote, line breaks made spaces; the byte
  // after the closing quote becomes current.
  std::string ReadQuoted() {
    std::string value;
    while (ReadChar() && cur_ != '"') value += (cur_ == '\r' || cur_ == '\n') ? ' ' : cur_;
    ReadChar();
    return value;
  }

  // The text up to the first "-->"; the byte after it becomes current.
  std::string ReadComment() {
    std::string text;
    while (ReadChar()) {
      if (cur_ == '-' && input_.substr(pos_, 2) == "->") {
        pos_ += 2;
        ReadChar();
        return text;
      }
      text += cur_;
    }
    return text;
  }

  std::string_view input_;
  // Index of the byte after cur_.
  size_t pos_ = 0;
  char cur_ = 0;
  bool eof_ = false;
  std::string prev_word_;
  TxmlNode* root_;
  std::unique_ptr<TStrAttrHash> pending_;
  TxmlTokenType type_ = TxmlTokenType::xtNone;
  std::string value_;
};

}  // namespace

bool read_whole_file(const std::string& file_name, std::string& bytes) {
  const auto refuse = [&](int code) {
    throw platform::Exception("Cannot open file \"" + file_name + "\". " + std::strerror(code));
  };
  platform::File file;
  if (!file.open(file_name, platform::FileAccess::ReadOnly, platform::FileShare::DenyNone)) {
    // Both codes mean that no such file exists; any other failure to open throws.
    if (file.last_error() == ENOENT || file.last_error() == ENOTDIR) return false;
    refuse(file.last_error());
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    // The offset is what has been gathered so far, so short reads are fine and the file's size is
    // never needed. A failure midway throws with bytes partly filled.
    const int64_t got = file.read_at(buffer, sizeof buffer, bytes.size());
    if (got < 0) refuse(file.last_error());
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

TxmlParser::TxmlParser(TxmlNode* Root) : FRoot(Root) {
  if (FRoot == nullptr) {
    FRoot = new TxmlNode();
    FRoot->SetName("Root");
  }
}

// For a missing file no Reader runs, so the tree is not even cleared.
void TxmlParser::LoadFromFile(const std::string& FileName) {
  std::string bytes;
  if (read_whole_file(FileName, bytes)) LoadFromString(bytes);
}

void TxmlParser::LoadFromStream(std::istream& Stream) {
  const std::string bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  LoadFromString(bytes);
}

void TxmlParser::LoadFromString(std::string_view Text) { Reader(Text, FRoot).parse(); }

void TxmlParser::SaveToFile(const std::string& FileName) const { FRoot->SaveToFile(FileName); }

// The parser only borrows the node, so root frees it if loading throws. A missing file gives a
// "Root" node with nothing loaded into it.
std::unique_ptr<TxmlNode> LoadXMLFile(const std::string& FileName) {
  auto root = std::make_unique<TxmlNode>();
  root->SetName("Root");
  TxmlParser(root.get()).LoadFromFile(FileName);
  return root;
}

// The encoding argument is ignored; bytes enter the tree unconverted.
void TxmlNode::LoadFromFile(const std::string& FileName, std::string_view /*Encoding*/) {
  TxmlParser(this).LoadFromFile(FileName);
}

}  // namespace foundation
