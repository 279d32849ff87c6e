#include "platform/Json.h"

namespace pf {

Json ParseJson(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's message already says where: "at line L, column C".
    throw JsonError(std::string("not valid JSON: ") + e.what());
  } catch (const nlohmann::json::exception& e) {
    // A number beyond a double's range ("1e400") is refused as out of range, not as a parse error.
    throw JsonError(std::string("unreadable JSON: ") + e.what());
  }
}

void RequireObject(const Json& j, const char* what) {
  if (!j.is_object())
    throw JsonError(std::string(what) + ": expected a JSON object, found " + j.type_name());
}

}  // namespace pf
