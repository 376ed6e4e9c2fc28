// Errors of the dataset layer.
//
// EDatabaseError: the class library's own checks on a table object. When the check concerns
// the table object itself (a table that may not be changed, an operation in the wrong state,
// a field name not found) the text is "<component name>: <message>", e.g.
// "Table1: Field 'paid' not found"; the required-field check ("Field 'Item' must have a
// value") carries no component name.
// EDBEngineError: what the storage engine refuses (a key violation, a record locked by
// another process, a file that is not a table, a missing table file), in its own words and
// without a component name.
#pragma once

#include <string>

#include "platform/core/exceptions.h"

namespace db {

class EDatabaseError : public core::Exception {
 public:
  using core::Exception::Exception;
  const char* ClassName() const override { return "EDatabaseError"; }
};

class EDBEngineError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
  const char* ClassName() const override { return "EDBEngineError"; }
};

// "<component>: <message>", or the message alone when the component has no name.
std::string ComponentMessage(const std::string& component, const std::string& message);

}  // namespace db
