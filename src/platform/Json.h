#pragma once
// JSON object mapping: a record's fields are filled by member name, in any order; unknown members
// are ignored and absent ones keep the value the record was constructed with.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace pf {

using Json = nlohmann::json;

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads j[name] into field when present; a wrong type names the member in the error.
template <class T>
void JsonRead(const Json& j, const char* name, T& field) {
  auto it = j.find(name);
  if (it == j.end()) return;
  try {
    it->get_to(field);
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(std::string("member \"") + name + "\": " + e.what());
  }
}

// Parses text, turning the library's errors into JsonError with the position in the text.
Json ParseJson(const std::string& text);

// Requires j to be an object before members are read from it.
void RequireObject(const Json& j, const char* what);

}  // namespace pf

#define PF_JSON_READ_ONE(field) ::pf::JsonRead(j, #field, v.field);
#define PF_JSON_FIELDS(Type, ...)                                   \
  friend void from_json(const ::pf::Json& j, Type& v) {             \
    ::pf::RequireObject(j, #Type);                                  \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(PF_JSON_READ_ONE, __VA_ARGS__)) \
  }
