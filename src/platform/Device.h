#pragma once
// The device's system language. Headless runs read the environment (LC_ALL, LC_MESSAGES, LANG);
// a windowed run installs a provider that asks SDL for the user's preferred locales.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pf {

// A locale split into its parts: language lower case ("zh"), script title case ("Hans"),
// region upper case ("TW"). An empty language means the device reports none.
struct DeviceLanguage {
  std::string language;
  std::string script;
  std::string region;

  bool operator==(const DeviceLanguage&) const = default;
  bool reported() const { return !language.empty(); }
  // "zh-Hant-TW" style, for the log.
  std::string Tag() const;
};

class Device {
 public:
  using LanguageProvider = std::function<std::optional<DeviceLanguage>()>;

  // The system language from the provider, or from the environment when there is no provider
  // or it reports nothing.
  static DeviceLanguage SystemLanguage();
  // nullptr goes back to the environment.
  static void SetLanguageProvider(LanguageProvider provider);

  static DeviceLanguage FromEnvironment();
  // Reads POSIX ("fr_FR.UTF-8@euro") and BCP 47 ("zh-Hant-TW") forms. "C", "POSIX" and text
  // that is not a locale give an unreported language.
  static DeviceLanguage ParseLocale(std::string_view text);
};

// SDL's preferred locales (the first one SDL reports). Defined in pulsefield_sdl; the SDL
// backend installs it with Device::SetLanguageProvider(SdlPreferredLanguage).
std::optional<DeviceLanguage> SdlPreferredLanguage();

}  // namespace pf
