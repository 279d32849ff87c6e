#include "platform/Json.h"

namespace pf {

Json ParseJson(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's message already says where: "at line L, column C".
    throw JsonError(std::string("not valid JSON: ") + e.what());
  }
}

void RequireObject(const Json& j, const char* what) {
  if (!j.is_object())
    throw JsonError(std::string(what) + ": expected a JSON object, found " + j.type_name());
}

}  // namespace pf
