// Translating forms: the widgets of a window, frame or data module get their
// texts, titles and tool tips from the language file's "Forms" section, found
// by object name, and untranslated texts from its "Common" section.
//
// The names in a "Control" element are those of the language files, mapped
// onto the Qt properties of each kind of component:
//   Caption  the text of buttons, labels and actions; the title of group
//            boxes and menus; the window title of dock widgets
//   Hint     the tool tip
//   Items    the items of combo boxes and list widgets (the texts of the
//            Control's children, in order)
//   Text     the text of line edits and plain-text edits
// A form's own "Caption" is its window title (windows only, not frames).
//
// Main thread only.
#pragma once

#include <QString>
#include <string_view>

class QObject;
class QWidget;

namespace foundation {

class TLang;
class TxmlNode;

// Marks Widget as a frame: a part of forms with a translation section of its
// own, translated on its own when a form that holds it is.
void MarkAsFrame(QWidget* Widget);
bool IsFrame(const QObject* Object);

// Translates Form (a window, a frame or any object that owns components)
// when a language file is loaded; nothing otherwise.
// - Node, when null, is the "Form" element named after the form (its object
//   name, or its class name without the first letter and any namespace);
//   without one nothing happens.
// - A "Source" form is applied first (a form names each source once, so a
//   loop of sources ends).
// - The components are the form's named descendants, in creation order;
//   frames are translated on their own and their insides left to them, as
//   are other windows the form holds (menus excepted).
void Translate(TLang& Lang, QObject* Form, const TxmlNode* Node = nullptr);
// Translates one component with the "Control" element of Node that bears its
// name (Node may be null: then only "Common" applies).
void TranslateCmp(TLang& Lang, QObject* Comp, const TxmlNode* Node);

// A translated text for a widget: UTF-8 with CR LF line breaks made the
// "\n" that Qt draws.
QString LangText(std::string_view Text);

}  // namespace foundation
