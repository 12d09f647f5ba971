/*
 * Builds the common layout of a page frame and moves values between its bound controls and a
 * properties object. Load and Save both begin by turning the Controls() lines into bindings
 * against the given object, then treat each one as a set, a group of enumeration choices or a
 * single control. For a single control the property manager names the Qt property that holds the
 * value, and control_value or store_value converts between its type and the property's kind.
 * Bindings are resolved afresh on each call, so lines changed in between take effect.
 */
#include "foundation/gui/wizard_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "foundation/custom_properties.h"
#include "foundation/gui/lang_forms.h"
#include "foundation/property_manager.h"
#include "foundation/unicode_text.h"
#include "platform/delphi_format.h"
#include "platform/exception.h"

namespace foundation {
namespace {

// Controls listed beyond this number in a set binding are neither loaded nor saved.
constexpr int kMaxSetElements = 32;

void register_qt_controls() {
  // The initializer of a local static runs once, so later calls add nothing to the shared manager.
  static const bool registered = [] {
    TPropertyManager& manager = PropertyManager();
    manager.RegisterProperty("QLineEdit", "text");
    manager.RegisterProperty("QCheckBox", "checked");
    manager.RegisterProperty("QRadioButton", "checked");
    manager.RegisterProperty("QComboBox", "currentIndex", TTypeKind::tkEnumeration);
    manager.RegisterProperty("QComboBox", "currentText");
    manager.RegisterProperty("QSpinBox", "value");
    manager.RegisterProperty("QPlainTextEdit", "plainText");
    return true;
  }();
  (void)registered;
}

// The property that holds a control's value, from its class or the nearest
// base class the property manager knows.
QByteArray value_property(const QWidget* control, TTypeKind kind) {
  register_qt_controls();
  // Goes from the most derived class upwards, so an entry made for a subclass wins over its
  // base's.
  for (const QMetaObject* meta = control->metaObject(); meta != nullptr; meta = meta->superClass()) {
    const std::string name = PropertyManager().GetPropName(meta->className(), kind);
    if (!name.empty()) return QByteArray::fromStdString(name);
  }
  throw platform::Exception("Default property for class " +
                            std::string(control->metaObject()->className()) + " not defined");
}

struct Binding {
  TPropInfo prop;
  std::vector<QWidget*> controls;
};

// Resolves all lines before the caller copies anything, so an unknown property or control name
// throws while no value has moved yet.
std::vector<Binding> bindings(const QWidget& frame, const QStringList& lines,
                              TCustomProperties& properties) {
  const std::vector<TPropInfo> all = properties.GetPropInfos();
  std::vector<Binding> out;
  for (const QString& line : lines) {
    const qsizetype equals = line.indexOf('=');
    // A line without "=" is skipped silently. One with nothing after "=" yields no binding, though
    // its property must still exist.
    if (equals < 0) continue;
    const std::string name = line.left(equals).trimmed().toStdString();
    Binding binding;
    const auto prop = std::find_if(all.begin(), all.end(), [&](const TPropInfo& p) {
      return equals_ascii_fold(p.Name, name);
    });
    if (prop == all.end()) throw platform::Exception("Property " + name + " not found");
    binding.prop = *prop;
    for (const QString& control_name : line.mid(equals + 1).split(',', Qt::SkipEmptyParts)) {
      auto* control = frame.findChild<QWidget*>(control_name.trimmed());
      if (control == nullptr)
        throw platform::Exception("Control " + control_name.trimmed().toStdString() + " not found");
      binding.controls.push_back(control);
    }
    // Keeps the control list of each binding non-empty, which Load and Save rely on when they call
    // front().
    if (!binding.controls.empty()) out.push_back(std::move(binding));
  }
  return out;
}

bool is_text(const QVariant& v) { return v.metaType() == QMetaType::fromType<QString>(); }

// The property's value in the type of the control's value property.
QVariant control_value(const TPropInfo& prop, QMetaType target) {
  QVariant value;
  switch (prop.Kind) {
    case TTypeKind::tkEnumeration: {
      const int64_t ordinal = prop.get_ordinal();
      // A text target gets the element's name. An ordinal outside the names goes on as a number: 7
      // with three names becomes the text "7".
      if (target == QMetaType::fromType<QString>() && ordinal >= 0 &&
          ordinal < static_cast<int64_t>(prop.EnumNames.size()))
        return QString::fromStdString(prop.EnumNames[ordinal]);
      value = QVariant::fromValue(static_cast<qlonglong>(ordinal));
      break;
    }
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      value = QVariant::fromValue(static_cast<qlonglong>(prop.get_ordinal()));
      break;
    default:
      value = QString::fromStdString(prop.get_text ? prop.get_text() : std::string());
  }
  // When the conversion fails, the variant still takes the target type but is null: the text "abc"
  // for an int property arrives as 0.
  value.convert(target);
  return value;
}

// The reverse of control_value. A property without the setter for its kind is left alone, so a
// read-only property can still be bound for display.
void store_value(const TPropInfo& prop, const QVariant& value) {
  switch (prop.Kind) {
    case TTypeKind::tkEnumeration: {
      if (!prop.set_ordinal) return;
      // A value that is not text is the ordinal itself; a checked box, being true, stores 1.
      if (!is_text(value)) {
        prop.set_ordinal(value.toLongLong());
        return;
      }
      const std::string name = value.toString().toStdString();
      for (size_t i = 0; i < prop.EnumNames.size(); ++i) {
        if (equals_ascii_fold(prop.EnumNames[i], name)) {
          prop.set_ordinal(static_cast<int64_t>(i));
          return;
        }
      }
      // Reached when no element name matches, ignoring ASCII case; the property keeps its value.
      throw platform::Exception("Invalid property element: " + name);
    }
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      if (!prop.set_ordinal) return;
      prop.set_ordinal(is_text(value) ? platform::StrToInt64(value.toString().toStdString())
                                      : value.toLongLong());
      return;
    default:
      if (prop.set_text) prop.set_text(value.toString().toStdString());
  }
}

}  // namespace

TCommonWizardFrame::TCommonWizardFrame(QWidget* parent) : QWidget(parent) {
  MarkAsFrame(this);
  auto* description = new QFrame(this);
  description->setObjectName(QStringLiteral("pnDescription"));
  description->setFrameShape(QFrame::StyledPanel);
  description->setAutoFillBackground(true);
  QPalette light = description->palette();
  light.setColor(QPalette::Window, Qt::white);
  description->setPalette(light);
  Image = new QLabel(description);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setFixedSize(32, 32);
  Label1 = new QLabel(QStringLiteral("Description"), description);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  auto* top = new QHBoxLayout(description);
  top->addWidget(Image, 0, Qt::AlignTop);
  top->addWidget(Label1, 1);

  Body = new QWidget(this);
  Body->setObjectName(QStringLiteral("Body"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(description);
  // The stretch factor gives Body the spare height, while the description takes only what it
  // needs.
  layout->addWidget(Body, 1);
}

void TCommonWizardFrame::Load(TCustomProperties& Properties) {
  for (const Binding& b : bindings(*this, FControls, Properties)) {
    if (b.prop.Kind == TTypeKind::tkSet) {
      // Each control shows one bit, the first the lowest: 5 is binary 101, so the first and third
      // controls are checked and the second is not.
      const int64_t bits = b.prop.get_ordinal();
      for (size_t i = 0; i < b.controls.size() && i < kMaxSetElements; ++i)
        b.controls[i]->setProperty("checked", (bits >> i & 1) != 0);
    } else if (b.prop.Kind == TTypeKind::tkEnumeration && b.controls.size() > 1) {
      // The position in the control list is the ordinal: with three radio buttons, 1 checks the
      // second.
      const int64_t ordinal = b.prop.get_ordinal();
      for (size_t i = 0; i < b.controls.size(); ++i)
        b.controls[i]->setProperty("checked", static_cast<int64_t>(i) == ordinal);
    } else {
      QWidget* control = b.controls.front();
      const QByteArray name = value_property(control, b.prop.Kind);
      // The current value is read only for its type, which decides whether the control receives a
      // number, a flag or text.
      const QMetaType type = control->property(name.constData()).metaType();
      control->setProperty(name.constData(), control_value(b.prop, type));
    }
  }
}

void TCommonWizardFrame::Save(TCustomProperties& Properties) {
  // Bindings are stored one after another, so an exception at a later one leaves the earlier
  // values already written.
  for (const Binding& b : bindings(*this, FControls, Properties)) {
    if (b.prop.Kind == TTypeKind::tkSet) {
      if (!b.prop.set_ordinal) continue;
      // The set is built from the controls alone: first and third checked give 1 | 4 = 5.
      int64_t bits = 0;
      for (size_t i = 0; i < b.controls.size() && i < kMaxSetElements; ++i)
        if (b.controls[i]->property("checked").toBool()) bits |= int64_t{1} << i;
      b.prop.set_ordinal(bits);
    } else if (b.prop.Kind == TTypeKind::tkEnumeration && b.controls.size() > 1) {
      for (size_t i = 0; i < b.controls.size(); ++i) {
        // The first checked control decides; when none is checked the property keeps its value.
        if (b.controls[i]->property("checked").toBool() && b.prop.set_ordinal) {
          b.prop.set_ordinal(static_cast<int64_t>(i));
          break;
        }
      }
    } else {
      QWidget* control = b.controls.front();
      store_value(b.prop, control->property(value_property(control, b.prop.Kind).constData()));
    }
  }
}

}  // namespace foundation
