// The base of a wizard's page frames: a description panel at the top and the
// page's controls below it, bound to properties of the edited object.
//
// A frame binds its controls with lines in Controls():
//   "Property=control"            the control's value property holds the value
//   "Property=radio1,radio2,..."  an enumeration: one checkable control per
//                                 value, the checked one is the value
//   "Property=check1,check2,..."  a set: one checkable control per element
//                                 (up to 32), checked when the element is in
// The value property of a control class comes from the property manager
// (foundation/property_manager.h), to which the Qt controls are added:
// QLineEdit text, QCheckBox and QRadioButton checked, QComboBox currentIndex
// (enumerations) or currentText, QSpinBox value, QPlainTextEdit plainText.
// Subclasses of those classes find their base's entry.
//
// A frame is a frame for translation: its texts come from the language
// file's "Form" section of its own name. Main thread only.
#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace foundation {

class TCustomProperties;
class TLang;
class TxmlNode;

class TCommonWizardFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TCommonWizardFrame(QWidget* parent = nullptr);

  // The page element of the description that this frame shows; borrowed.
  const TxmlNode* WizardNode() const { return FWizardNode; }
  void SetWizardNode(const TxmlNode* Value) { FWizardNode = Value; }
  QStringList& Controls() { return FControls; }
  // The translator the wizard was given (nullptr: none).
  TLang* Lang() const { return lang_; }
  void SetLang(TLang* Value) { lang_ = Value; }

  // Copies the bound properties into their controls, and back.
  // Throw platform::Exception "Default property for class <class> not
  // defined" for a control class without a value property, and
  // "Control <name> not found" for a name the frame does not hold.
  virtual void Load(TCustomProperties& Properties);
  virtual void Save(TCustomProperties& Properties);

  QLabel* Image = nullptr;
  QLabel* Label1 = nullptr;
  // Where subclasses put their controls, below the description.
  QWidget* Body = nullptr;

 private:
  const TxmlNode* FWizardNode = nullptr;
  QStringList FControls;
  TLang* lang_ = nullptr;
};

}  // namespace foundation
