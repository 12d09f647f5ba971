/*
 * Walks the object tree of a form and sets Qt properties from the loaded language file. Translate
 * finds the form's element, applies its source form first, then gathers the components and passes
 * each to TranslateCmp, while a frame starts a new Translate with its own element. TranslateCmp
 * picks the Qt property that matches each name in the file and skips those the component lacks.
 * Text comes from the component's "Control" element or, if there is none, from the common texts,
 * looked up by what the component shows at that moment.
 */
#include "foundation/gui/lang_forms.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "foundation/lang.h"
#include "foundation/xml_node.h"

namespace foundation {
namespace {

// A dynamic property, so a widget of any class can be marked without a common base class. On an
// unmarked object it reads as an invalid variant, which toBool turns into false.
constexpr char kFrameProperty[] = "tabulonFrame";

// The Qt property that a language file's "Caption" names on this object.
const char* caption_property(const QObject* o) {
  if (qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLabel*>(o) ||
      qobject_cast<const QAction*>(o))
    return "text";
  if (qobject_cast<const QGroupBox*>(o) || qobject_cast<const QMenu*>(o)) return "title";
  if (qobject_cast<const QDockWidget*>(o)) return "windowTitle";
  return nullptr;
}

const char* hint_property(const QObject* o) {
  return o->isWidgetType() || qobject_cast<const QAction*>(o) ? "toolTip" : nullptr;
}

const char* text_property(const QObject* o) {
  if (qobject_cast<const QLineEdit*>(o)) return "text";
  if (qobject_cast<const QPlainTextEdit*>(o)) return "plainText";
  return nullptr;
}

// Other kinds of component give an empty list, which makes translate_items do nothing for them.
QStringList items_of(QObject* o) {
  QStringList items;
  if (auto* combo = qobject_cast<QComboBox*>(o))
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  if (auto* list = qobject_cast<QListWidget*>(o))
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

void set_item(QObject* o, int index, const QString& text) {
  if (auto* combo = qobject_cast<QComboBox*>(o)) combo->setItemText(index, text);
  if (auto* list = qobject_cast<QListWidget*>(o)) list->item(index)->setText(text);
}

// A "Control" element settles the matter by itself: when its value is empty the present text
// stays, and the common texts are not tried. Only a component without an element is looked up
// there.
void translate_text(const TLang& lang, QObject* comp, const char* qt_name, const char* file_name,
                    const TxmlNode* control) {
  if (control != nullptr) {
    const std::string value = control->GetValues(file_name);
    if (!value.empty()) comp->setProperty(qt_name, LangText(TLang::ConvertLineBreaks(value)));
    return;
  }
  // The key is the text now on the component, not its original one, so after an earlier
  // translation the lookup starts from the translated text.
  const QString current = comp->property(qt_name).toString();
  if (current.isEmpty()) return;
  if (std::optional<std::string> text = lang.CommonText(current.toStdString()))
    comp->setProperty(qt_name, LangText(*text));
}

void translate_items(QObject* comp, const TxmlNode& control) {
  const QStringList current = items_of(comp);
  std::vector<const TxmlNode*> texts;
  for (int i = 0; i < control.Count(); ++i)
    if (control.GetChild(i)->NodeType() == TxmlNodeType::xnText) texts.push_back(control.GetChild(i));
  // Items and texts are paired by position up to the shorter list: with three items and two texts,
  // items 0 and 1 change and item 2 keeps its text. Children that are not text nodes do not count
  // as positions.
  const int n = std::min(static_cast<int>(current.size()), static_cast<int>(texts.size()));
  for (int i = 0; i < n; ++i) set_item(comp, i, LangText(TLang::ConvertLineBreaks(texts[i]->Value())));
}

// Qt's own helpers inside composite widgets carry names starting "qt_".
bool is_component(const QObject* o) {
  const QString name = o->objectName();
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// A QMenu's own action mirrors its title; translating both would apply
// "Common" twice.
bool is_menu_action(const QObject* o) {
  const auto* action = qobject_cast<const QAction*>(o);
  const auto* menu = action ? qobject_cast<const QMenu*>(action->parent()) : nullptr;
  return menu != nullptr && menu->menuAction() == action;
}

// The components of a form in creation order: its named descendants, not
// looking inside frames and other windows (popup menus excepted).
void collect_components(const QObject* parent, std::vector<QObject*>& out) {
  for (QObject* child : parent->children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    // Skipping here leaves out the window's whole subtree too. Menus count as windows in Qt, hence
    // the exception for them.
    if (widget != nullptr && widget->isWindow() && !qobject_cast<const QMenu*>(widget)) continue;
    // Tested before the name check, so a frame without an object name is still collected, and its
    // children are left for its own translation.
    if (IsFrame(child)) {
      out.push_back(child);
      continue;
    }
    // An unnamed or "qt_" object is left out itself, but the walk still goes down into it, so
    // named widgets inside plain layout containers are found.
    if (is_component(child) && !is_menu_action(child)) out.push_back(child);
    collect_components(child, out);
  }
}

// An object without a name goes by its class: "foundation::TUniAboutDlg" loses the namespace and
// then the first letter, giving "UniAboutDlg".
std::string form_key(const QObject* form) {
  if (!form->objectName().isEmpty()) return form->objectName().toStdString();
  std::string name = form->metaObject()->className();
  const size_t scope = name.rfind("::");
  if (scope != std::string::npos) name.erase(0, scope + 2);
  return name.empty() ? name : name.substr(1);
}

void translate_form(TLang& lang, QObject* form, const TxmlNode* node,
                    std::vector<const TxmlNode*>& applied) {
  const TxmlNode* forms = lang.FormsNode();
  if (forms == nullptr) return;
  if (node == nullptr) node = forms->FindNodeByAttr("Form", "Name", form_key(form));
  // The applied list holds the elements already used in this run. An element met again is skipped,
  // which ends the recursion when two forms name each other as source.
  if (node == nullptr || std::find(applied.begin(), applied.end(), node) != applied.end()) return;
  applied.push_back(node);

  // The source goes first so that this form's own values, set afterwards, replace those it shares
  // with the source.
  const std::string source = node->GetValues("Source");
  if (!source.empty())
    if (const TxmlNode* base = forms->FindNodeByAttr("Form", "Name", source))
      translate_form(lang, form, base, applied);

  const std::string caption = node->GetValues("Caption");
  auto* window = qobject_cast<QWidget*>(form);
  if (!caption.empty() && window != nullptr && window->isWindow() && !IsFrame(window))
    window->setWindowTitle(QString::fromStdString(caption));

  std::vector<QObject*> components;
  collect_components(form, components);
  for (QObject* comp : components) {
    // The null element makes the frame look up its section by its own name, and it begins with a
    // fresh applied list.
    if (IsFrame(comp))
      Translate(lang, comp, nullptr);
    else
      TranslateCmp(lang, comp, node);
  }
}

}  // namespace

void MarkAsFrame(QWidget* Widget) { Widget->setProperty(kFrameProperty, true); }

bool IsFrame(const QObject* Object) { return Object->property(kFrameProperty).toBool(); }

void Translate(TLang& Lang, QObject* Form, const TxmlNode* Node) {
  std::vector<const TxmlNode*> applied;
  translate_form(Lang, Form, Node, applied);
}

void TranslateCmp(TLang& Lang, QObject* Comp, const TxmlNode* Node) {
  const TxmlNode* control =
      Node == nullptr ? nullptr
                      : Node->FindNodeByAttr("Control", "Name", Comp->objectName().toStdString());
  // In the alphabetical order of the file's names, as each may change what
  // the next one sees.
  if (const char* qt_name = caption_property(Comp))
    translate_text(Lang, Comp, qt_name, "Caption", control);
  if (const char* qt_name = hint_property(Comp)) translate_text(Lang, Comp, qt_name, "Hint", control);
  // Items have no fallback to the common texts, so a list without a "Control" element stays as it
  // is.
  if (control != nullptr) translate_items(Comp, *control);
  if (const char* qt_name = text_property(Comp)) translate_text(Lang, Comp, qt_name, "Text", control);
}

QString LangText(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()))
      .replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace foundation
