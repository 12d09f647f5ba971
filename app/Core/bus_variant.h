// BusVariant: the payload of a bus message. It holds nothing (Null), a
// Boolean, an integer, a double, a text, a reference to an object, a counted
// reference to an interface, or an array of further values.
//
// References keep their type: ObjectToVariant(p) stores the pointer p as the
// type T* it has at the call, and VariantToObject<T>(v) gives it back only as
// that same T*, so a payload can never be read as an object of another kind.
// A publisher therefore stores the type that the topic names (for the
// connection topics TDBConnectProperties*, not a derived class). The bus never
// dereferences a reference it carries and does not keep objects alive; an
// interface reference (std::shared_ptr) is counted while the value exists.
#pragma once

#include <any>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "app/Core/type_names.h"
#include "platform/exception.h"

namespace app {

// Raised when a payload is read as a kind of value it does not hold:
// "Bus data holds %s, not %s".
class EBusDataError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

class BusVariant {
 public:
  // A reference to an object or an interface, with its static type.
  class Reference {
   public:
    Reference() = default;
    template <class T>
    static Reference Of(T* Object) {
      Reference r;
      r.value_ = Object;
      r.address_ = static_cast<const void*>(Object);
      return r;
    }
    template <class T>
    static Reference Of(std::shared_ptr<T> Interface) {
      Reference r;
      r.address_ = static_cast<const void*>(Interface.get());
      r.value_ = std::move(Interface);
      return r;
    }
    const std::any& Value() const { return value_; }
    // Same type and same object.
    bool operator==(const Reference& other) const {
      return value_.type() == other.value_.type() && address_ == other.address_;
    }

   private:
    std::any value_;
    const void* address_ = nullptr;
  };

  BusVariant() = default;
  // Exactly bool: a pointer must not turn into a Boolean by accident.
  template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
  BusVariant(B v) : value_(v) {}
  BusVariant(int v) : value_(static_cast<int64_t>(v)) {}
  BusVariant(int64_t v) : value_(v) {}
  BusVariant(double v) : value_(v) {}
  BusVariant(std::string v) : value_(std::move(v)) {}
  BusVariant(const char* v) : value_(std::string(v)) {}
  BusVariant(Reference v) : value_(std::move(v)) {}
  BusVariant(std::vector<BusVariant> elements) : value_(std::move(elements)) {}
  // An array of the values, in order.
  static BusVariant Array(std::initializer_list<BusVariant> elements) {
    return BusVariant(std::vector<BusVariant>(elements));
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsArray() const { return std::holds_alternative<std::vector<BusVariant>>(value_); }
  bool IsReference() const { return std::holds_alternative<Reference>(value_); }

  // Each throws EBusDataError when the value is of another kind.
  bool AsBoolean() const { return get<bool>("a Boolean"); }
  int64_t AsInteger() const { return get<int64_t>("an integer"); }
  double AsDouble() const { return get<double>("a double"); }
  const std::string& AsString() const { return get<std::string>("a text"); }
  const Reference& AsReference() const { return get<Reference>("a reference"); }
  const std::vector<BusVariant>& Elements() const {
    return get<std::vector<BusVariant>>("an array");
  }

  // What the value holds, for messages: "Null", "a text", "a reference to
  // TxmlNode*" and so on.
  std::string KindName() const;

  bool operator==(const BusVariant& other) const = default;

 private:
  template <class V>
  const V& get(const char* wanted) const {
    if (const V* v = std::get_if<V>(&value_)) return *v;
    throw EBusDataError("Bus data holds " + KindName() + ", not " + wanted);
  }

  std::variant<std::monostate, bool, int64_t, double, std::string, Reference,
               std::vector<BusVariant>>
      value_;
};

// The payload form of an object reference (nullptr allowed).
template <class T>
BusVariant ObjectToVariant(T* Object) {
  return BusVariant(BusVariant::Reference::Of(Object));
}
// The payload form of an interface reference (empty allowed); the value
// holds a counted reference.
template <class T>
BusVariant InterfaceToVariant(std::shared_ptr<T> Interface) {
  return BusVariant(BusVariant::Reference::Of(std::move(Interface)));
}

// The object stored by ObjectToVariant<T>. Throws EBusDataError when V is not
// a reference of type T*.
template <class T>
T* VariantToObject(const BusVariant& V) {
  const std::any& value = V.AsReference().Value();
  if (const auto* p = std::any_cast<T*>(&value)) return *p;
  throw EBusDataError("Bus data holds " + V.KindName() + ", not a reference to " +
                      DemangledName(typeid(T*)));
}

// The interface stored by InterfaceToVariant<T>. Throws EBusDataError when V
// is not a reference of type std::shared_ptr<T>.
template <class T>
std::shared_ptr<T> VariantToInterface(const BusVariant& V) {
  const std::any& value = V.AsReference().Value();
  if (const auto* p = std::any_cast<std::shared_ptr<T>>(&value)) return *p;
  throw EBusDataError("Bus data holds " + V.KindName() + ", not a reference to " +
                      DemangledName(typeid(std::shared_ptr<T>)));
}

}  // namespace app
