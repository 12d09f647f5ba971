// Parses arbitrary text as a dBASE expression over a small set of field
// variables and evaluates it: it must give a value or raise one of the
// system's exceptions, never crash, hang or exhaust memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/expression/gs_expression.h"
#include "engine/base/gs_variant.h"
#include "platform/exception.h"

namespace {

class FuzzVar : public engine::TgsUserDefFieldVar {
 public:
  FuzzVar(const char* names, engine::TgsExpResultType type, platform::Variant value)
      : TgsUserDefFieldVar(names, 10, false), type_(type), value_(std::move(value)) {}
  int32_t FieldVarType() const override { return 17; }
  void FieldVarResult(platform::Variant& v, engine::TgsExpResultType& r) override {
    v = value_;
    r = type_;
  }

 private:
  engine::TgsExpResultType type_;
  platform::Variant value_;
};

engine::TgsExpUserLink& fuzz_link() {
  static engine::TgsExpUserLink link;
  static const bool filled = [] {
    link.RegisterFieldVar(new FuzzVar("NAME;T.NAME", engine::rtText, "Smith     "));
    link.RegisterFieldVar(new FuzzVar("AMOUNT;T.AMOUNT", engine::rtFloat, 150.25));
    link.RegisterFieldVar(new FuzzVar("BORN", engine::rtDate, 2444240.0));
    link.RegisterFieldVar(new FuzzVar("PAID", engine::rtBoolean, true));
    link.RegisterFieldVar(new FuzzVar("BLOB", engine::rtMemo, "xx"));
    return true;
  }();
  (void)filled;
  return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    engine::TgsExpHandler handler(&fuzz_link(), text, "T");
    (void)handler.Expression();
    (void)handler.EnumerateType(17);
    engine::TgsVariant value;
    handler.ExpressionAsVariant(value);
  } catch (const platform::Exception&) {
  }
  return 0;
}
