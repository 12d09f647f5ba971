// The query engine's failure: every error of the SQL lexer, parser, statement
// model and executor that concerns the statement or its data is raised as
// EQandorError with the engine's message text as its only payload.
#pragma once

#include "platform/exception.h"

namespace sql {

class EQandorError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

}  // namespace sql

namespace sql {

// A run that the host stopped (OnCancelQuery): the rows read so far are no
// result, and the caller gets this instead of them.
class EQandorCancelled : public EQandorError {
 public:
  EQandorCancelled() : EQandorError("Query cancelled") {}
};

}  // namespace sql
