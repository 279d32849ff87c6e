#pragma once
// Raised when an operation needs a list that a level does not have (a level file without
// "commands" or "jumpIndex"); Mission::IsValid tells that case apart beforehand.
#include <stdexcept>

namespace pf {

class NullReferenceError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace pf
