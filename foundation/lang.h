// The translator: message texts by identifier, with defaults, from a
// language file, and the lookups that translate a form's components (the
// walk over the widgets themselves lives in foundation/gui/lang_forms.h).
//
// A language file "<LangPath><language>.XML" holds, at its top level:
//   <Messages> <Item Name="id" value="text"/> ... </Messages>
//   <Common>   <Item Name="untranslated text" value="translation"/> ... </Common>
//   <Forms>    <Form Name="form" Source="other form" Caption="...">
//                <Control Name="component" Caption="..." Hint="...">
//                  <Item>first string of a list</Item> ...
//                </Control> ... </Form> ... </Forms>
// In message and property texts "/n" and "\n" stand for a line break (CR LF).
// Names are matched ignoring ASCII case and "&" accelerator marks.
//
// Until a language is set nothing is loaded: every message is its default and
// no form is translated. One translator exists, owned by the help module;
// main thread only.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/charsets.h"
#include "foundation/hashes.h"
#include "foundation/xml_node.h"

namespace foundation {

class TLang {
 public:
  // LangPath: the folder of the language files, with a trailing delimiter.
  explicit TLang(std::string LangPath);
  ~TLang();
  TLang(const TLang&) = delete;
  TLang& operator=(const TLang&) = delete;

  const std::string& Language() const { return FLanguage; }
  // Nothing when Value is the current language (letter case counts).
  // Otherwise the language becomes Value when its file exists, else
  // "English"; the cache is emptied and that language's file, when it
  // exists, replaces the loaded tree (a missing "English" file leaves none).
  // Every "Messages" section after the first is merged into the first.
  // Throws platform::Exception when the file exists but cannot be read.
  void SetLanguage(std::string_view Value);
  // The charset of the loaded language file (kDefaultCharset once a file is
  // loaded, as the reader reports no encoding); 0 before.
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value) { FCharset = Value; }
  // The loaded file has a "Messages" section.
  bool IsLanguageLoaded() const { return Msg() != nullptr; }

  // The text of MsgIndex: the file's item, else Default, else MsgIndex
  // itself; "/n" and "\n" become CR LF. Remembered for MsgIndex until the
  // language changes, defaults included.
  std::string GetMessage(std::string_view MsgIndex, std::string_view Default);
  // The file's item (through CharsetToWide with Encoding), else Default as it
  // was passed, else MsgIndex. A miss is not remembered, so a later
  // GetMessage still gives its own default.
  std::string GetMessageW(std::string_view MsgIndex, std::string_view Default);
  // GetMessageW filled with Args (FillMessageTemplate), which never treats
  // the translation as a format; without Args the text is given as it is.
  std::string GetMessageFmt(std::string_view MsgIndex, std::string_view Default,
                            std::span<const std::string> Args);

  // Lookups for translating forms; all give nothing while no file is loaded.
  //
  // The "Forms" section, added to the loaded tree (in memory only) when the
  // file has none; nullptr without a loaded file. Valid until the language
  // changes.
  TxmlNode* FormsNode();
  // The "Form" element named Key; nullptr when none.
  const TxmlNode* FindForm(std::string_view Key);
  // The translation of an untranslated component text through "Common": the
  // text without its trailing "." and ":" is looked up, and the item's value
  // is given with those characters after it; nullopt when there is no item.
  std::optional<std::string> CommonText(std::string_view Text) const;
  // "/n" and "\n" replaced by CR LF.
  static std::string ConvertLineBreaks(std::string_view Text);

  // The loaded language is English (letter case ignored).
  bool English() const { return FEnglish; }
  // The encoding the XML reader reported for the file: always empty.
  const std::string& Encoding() const { return FEncoding; }
  const std::string& LangPath() const { return FLangPath; }
  // The loaded file's top node, and its first "Messages" and "Common"
  // sections; nullptr when absent. Valid until the language changes.
  const TxmlNode* LangXML() const { return LangXML_.get(); }
  const TxmlNode* Msg() const { return Msg_; }
  const TxmlNode* Common() const { return Common_; }

 private:
  // The cached or the file's text of MsgIndex (line breaks converted, cached).
  std::optional<std::string> lookup(std::string_view MsgIndex);

  std::string FLanguage;
  TFontCharset FCharset = 0;
  TStringStringHash FHash;
  bool FEnglish = false;
  std::string FEncoding;
  std::string FLangPath;
  std::unique_ptr<TxmlNode> LangXML_;
  TxmlNode* Msg_ = nullptr;
  TxmlNode* Common_ = nullptr;
};

}  // namespace foundation
