// The device language as SDL reports it: the user's preferred locales, most preferred first.
#include <SDL.h>

#include "platform/Device.h"

namespace pf {

std::optional<DeviceLanguage> SdlPreferredLanguage() {
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (!locales) return std::nullopt;
  std::optional<DeviceLanguage> out;
  for (SDL_Locale* l = locales; l->language; ++l) {
    // Some platforms put the script into the language ("zh-Hant"); the parser splits it.
    std::string tag = l->language;
    if (l->country) tag += std::string("_") + l->country;
    DeviceLanguage lang = Device::ParseLocale(tag);
    if (lang.reported()) {
      out = lang;
      break;
    }
  }
  SDL_free(locales);
  return out;
}

}  // namespace pf
