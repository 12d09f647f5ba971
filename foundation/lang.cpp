/*
 * Loads a language's XML file and answers text lookups from it. SetLanguage replaces the tree, the
 * section pointers into it and the message cache together. Message lookups go from the cache to
 * the messages section and then fall back to the caller's default or the index itself, while forms
 * and common texts come straight from the tree.
 */
#include "foundation/lang.h"

#include "foundation/file_utils.h"
#include "foundation/message_template.h"
#include "foundation/word_utils.h"
#include "foundation/xml_parser.h"

namespace foundation {
namespace {

std::string language_file(const std::string& path, std::string_view language) {
  return path + std::string(language) + ".XML";
}

}  // namespace

TLang::TLang(std::string LangPath) : FLangPath(std::move(LangPath)) {}

TLang::~TLang() = default;

void TLang::SetLanguage(std::string_view Value) {
  if (Value == FLanguage) return;
  // Without a file for the language asked for, FLanguage becomes "English", not the requested
  // name.
  FLanguage = PathExists(language_file(FLangPath, Value)) ? std::string(Value) : "English";
  FEnglish = EqualsIgnoreCase(FLanguage, "English");
  FHash.Clear();
  LangXML_.reset();
  // Both pointers lead into the tree just destroyed. Clearing them now means that a missing file
  // or a failed load leaves lookups without a section, not with a dangling node.
  Msg_ = nullptr;
  Common_ = nullptr;

  const std::string file = language_file(FLangPath, FLanguage);
  if (!PathExists(file)) return;
  auto tree = std::make_unique<TxmlNode>();
  tree->SetName("Root");
  TxmlParser parser(tree.get());
  parser.LoadFromFile(file);
  // The tree is kept only once parsing has finished, so an exception from the parser leaves
  // LangXML_ empty.
  LangXML_ = std::move(tree);
  FEncoding = parser.Encoding();
  FCharset = CharsetByName(FEncoding);
  Common_ = LangXML_->FindNode("Common");
  Msg_ = LangXML_->FindNode("Messages");
  if (Msg_ == nullptr) return;
  // A file may split its messages into several sections; later ones join
  // the first, so every item is found wherever it stands.
  for (int i = 0; i < LangXML_->Count(); ++i) {
    TxmlNode* section = LangXML_->GetChild(i);
    if (section != Msg_ && section->IsName("Messages")) Msg_->Merge(section, "");
  }
}

std::string TLang::ConvertLineBreaks(std::string_view Text) {
  return ReplaceEvery(ReplaceEvery(Text, "/n", "\r\n"), "\\n", "\r\n");
}

std::optional<std::string> TLang::lookup(std::string_view MsgIndex) {
  std::string cached = FHash.Get(MsgIndex);
  // An empty cached text looks the same as an absent one, so an empty message is searched for in
  // the tree each time.
  if (!cached.empty()) return cached;
  if (Msg_ == nullptr) return std::nullopt;
  const TxmlNode* item = Msg_->FindNodeByAttr("Item", "Name", MsgIndex);
  if (item == nullptr) return std::nullopt;
  std::string text = ConvertLineBreaks(item->GetValues("value"));
  FHash.SetValue(MsgIndex, text);
  return text;
}

std::string TLang::GetMessage(std::string_view MsgIndex, std::string_view Default) {
  if (std::optional<std::string> found = lookup(MsgIndex)) return *found;
  std::string text = ConvertLineBreaks(Default.empty() ? MsgIndex : Default);
  // The fallback is cached too: later calls for this index get this text, whatever default they
  // pass, until the language changes.
  FHash.SetValue(MsgIndex, text);
  return text;
}

std::string TLang::GetMessageW(std::string_view MsgIndex, std::string_view Default) {
  if (std::optional<std::string> found = lookup(MsgIndex)) return CharsetToWide(*found, FEncoding);
  // Unlike GetMessage, returns the fallback as given, with no line-break conversion and no
  // caching.
  return std::string(Default.empty() ? MsgIndex : Default);
}

std::string TLang::GetMessageFmt(std::string_view MsgIndex, std::string_view Default,
                                 std::span<const std::string> Args) {
  std::string text = GetMessageW(MsgIndex, Default);
  return Args.empty() ? text : FillMessageTemplate(text, Args);
}

TxmlNode* TLang::FormsNode() {
  if (!LangXML_) return nullptr;
  if (TxmlNode* forms = LangXML_->FindNode("Forms")) return forms;
  // Adds the section in memory, so a loaded tree gives a node even when its file has no forms.
  return LangXML_->Add("Forms");
}

const TxmlNode* TLang::FindForm(std::string_view Key) {
  const TxmlNode* forms = FormsNode();
  return forms == nullptr ? nullptr : forms->FindNodeByAttr("Form", "Name", Key);
}

std::optional<std::string> TLang::CommonText(std::string_view Text) const {
  if (Common_ == nullptr || Text.empty()) return std::nullopt;
  // Trailing dots and colons are left out of the key and put back after translation: "Name:" looks
  // up "Name" and appends ":" to the result.
  const std::string key = StripTrailingChars(Text, CharSet(".:"));
  const TxmlNode* item = Common_->FindNodeByAttr("Item", "Name", key);
  if (item == nullptr) return std::nullopt;
  return item->GetValues("value") + std::string(Text.substr(key.size()));
}

}  // namespace foundation
