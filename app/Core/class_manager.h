// The class registry: names found in the definition file, the database list
// and bus messages, mapped to the classes that the shell creates by name
// (producers, server items, view lists, pages).
//
// A class reference is a TClass object, one per class and alive for the whole
// process, so two references name the same class exactly when they are the
// same pointer. A base class that is created by name declares its kind of
// reference, with the arguments its classes are created with:
//
//   class TDataProducer {
//    public:
//     using ClassRef = TClassOf<TDataProducer, const IDataItemPtr&>;
//     ...
//   };
//
// A concrete class is then registered with RegisterNamedClass<TTableProducer>
// ("table") and found with GetClassAs<TDataProducer::ClassRef>("table"),
// which checks the kind: a page looked up as a producer is not found.
//
// Names are compared ignoring case ("TABLE" finds "table"); the first
// registration of a name stays. Registration happens once, at start-up,
// before anything is looked up. Main thread only.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "app/Core/assertion.h"
#include "foundation/hashes.h"
#include "platform/exception.h"

namespace app {

// Raised when a name is registered for a class that this build does not
// have yet: "Class %s (registered as "%s") is not built yet".
class EClassNotBuilt : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

class TClass {
 public:
  explicit TClass(std::string AClassName) : FClassName(std::move(AClassName)) {}
  virtual ~TClass() = default;
  TClass(const TClass&) = delete;
  TClass& operator=(const TClass&) = delete;

  // The class's own name, such as "TTableProducer".
  const std::string& ClassName() const { return FClassName; }
  // True for the stand-in of a class that is not built yet.
  virtual bool IsPlaceholder() const { return false; }

 private:
  std::string FClassName;
};

// A class whose objects are created with Args and used as Base.
template <class Base, class... Args>
class TClassOf : public TClass {
 public:
  using TClass::TClass;
  // A new object of the class.
  virtual std::unique_ptr<Base> Create(Args... args) const = 0;
  // Whether Object is of exactly this class (not of a class derived from it).
  virtual bool IsClassOf(const Base& Object) const = 0;
};

namespace class_detail {

// The readable name of a type, without namespaces.
std::string type_name(const std::type_info& type);

template <class T, class Ref>
class ClassImpl;

template <class T, class Base, class... Args>
class ClassImpl<T, TClassOf<Base, Args...>> final : public TClassOf<Base, Args...> {
 public:
  ClassImpl() : TClassOf<Base, Args...>(type_name(typeid(T))) {}
  std::unique_ptr<Base> Create(Args... args) const override {
    return std::make_unique<T>(std::forward<Args>(args)...);
  }
  bool IsClassOf(const Base& Object) const override { return typeid(Object) == typeid(T); }
};

class Placeholder final : public TClass {
 public:
  using TClass::TClass;
  bool IsPlaceholder() const override { return true; }
};

}  // namespace class_detail

// The reference of class T, whose kind is T::ClassRef.
template <class T>
const typename T::ClassRef* ClassOf() {
  static const class_detail::ClassImpl<T, typename T::ClassRef> reference;
  return &reference;
}

class TClassManager {
 public:
  // Enters AName -> AClass; nothing when AName is already registered.
  // REQUIRES: AClass lives as long as the registry.
  void RegisterClass(std::string_view AName, const TClass* AClass);
  // The class registered under AName in any letter case, or nullptr.
  const TClass* GetClass(std::string_view AName) const;
  int Count() const { return FClasses.Count(); }

 private:
  foundation::TStringObjectHash<const TClass> FClasses{false};
};

// The one registry of the process, created on first use.
TClassManager& ClassManager();

// ClassManager().RegisterClass(AName, AClass).
void RegisterNamedClass(std::string_view AName, const TClass* AClass);
template <class T>
void RegisterNamedClass(std::string_view AName) {
  RegisterNamedClass(AName, ClassOf<T>());
}
// Registers AName for a class that is not built yet; looking it up with
// GetClassAs raises EClassNotBuilt naming AClassName.
void RegisterPlaceholderClass(std::string_view AName, std::string_view AClassName);

// Throws EClassNotBuilt for the placeholder registered under AName.
[[noreturn]] void ThrowClassNotBuilt(std::string_view AName, const TClass& Placeholder);

// The class registered under AName when it is of kind Ref; nullptr when the
// name is not registered or names a class of another kind. Throws
// EClassNotBuilt when the name is registered for a class not built yet.
template <class Ref>
const Ref* GetClassAs(std::string_view AName) {
  const TClass* found = ClassManager().GetClass(AName);
  if (!found) return nullptr;
  if (found->IsPlaceholder()) ThrowClassNotBuilt(AName, *found);
  return dynamic_cast<const Ref*>(found);
}

// The class registered under AName when it is of kind Ref. Otherwise throws
// EAssertionFailed with Message and the caller's file and line (the message
// the definition file's or the database list's reader gives for a name it
// cannot use, such as "Frame for page X not found"), or EClassNotBuilt.
template <class Ref>
const Ref& RequireClass(std::string_view AName, const std::string& Message,
                        const std::source_location& Where = std::source_location::current()) {
  const Ref* found = GetClassAs<Ref>(AName);
  if (!found) ShellAssertFailed(Message, Where);
  return *found;
}

}  // namespace app
