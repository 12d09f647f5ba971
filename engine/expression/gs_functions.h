// The function library of the expression language and its process-wide
// variables TRUE, FALSE and PI. gsGlobalFunctions() and gsGlobalFieldVars()
// (engine/expression/gs_expression.h) are filled from here on first use; the helpers
// below serve the functions' implementations and the table-bound functions.
//
// Functions read their arguments through TgsExpFunction::FetchArg and raise
// ECorvaneExpression with the engine's templates for wrong types ("%s needed
// for Argument %d of %s") and values outside their domain ("Argument for %s
// must be %s"). Text results are limited to kMaxExpTextSize characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expression/gs_expression.h"

namespace engine {

// The longest text a function may be asked to build (SPACE, LEFT, PAD*, STR).
inline constexpr int64_t kMaxExpTextSize = 1000000;

void gsRegisterTextFunctions(TgsFunctionReg& registry);
void gsRegisterNumberFunctions(TgsFunctionReg& registry);
void gsRegisterGeneralFunctions(TgsFunctionReg& registry);

namespace expfn {

// Argument i as a number (Null as 0); throws for a non-numeric argument.
double number_arg(TgsExpFunction& f, int i);
// Argument i as text (Null as ''); throws for a non-text argument.
std::string text_arg(TgsExpFunction& f, int i);
// A size argument (truncated) checked against 0..kMaxExpTextSize after
// values below 0 became 0; throws "Argument for %s must be %s".
int32_t size_from(double n, std::string_view function);
// The day number of a date value; 0 for the empty date and for values that
// are no day number.
int32_t day_of(double value);
// Trailing / leading characters up to and including the space removed.
std::string_view trim_right(std::string_view s);
std::string_view trim_left(std::string_view s);

}  // namespace expfn
}  // namespace engine
