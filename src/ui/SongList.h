#pragma once
// The song menu's list controller: builds one row per catalogue song from the template row,
// keeps the mode (single or mashup) and the two mashup slots, and leaves the menu for a play
// after the "fadeout" clip. It also counts the menu's openings for the interstitial advert and
// keeps the list's scroll position across plays. See docs/menu.md.
//
// It sits on the list's content object, inside the scroll view; the clip player that fades the
// menu out is on the list or above it, the one with "mashup_on"/"mashup_off" on the mashup
// button or above it.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace pf {

class Button;
class ClipPlayer;
class Song;
class SongConfig;
class SongDisplay;
class Text;

class SongList : public Behaviour<SongList> {
 public:
  static constexpr const char* kPlayScene = "SampleScene";
  static constexpr const char* kFadeOutClip = "fadeout";
  static constexpr const char* kMashupOnClip = "mashup_on";
  static constexpr const char* kMashupOffClip = "mashup_off";

  Ref<SongDisplay> prefab;  // the template row, a child of the list
  Ref<Text> first;          // mashup slot 1: the title of Current, or "+"
  Ref<Text> second;         // mashup slot 2: the title of Mix, or "+"
  Ref<Button> mashup;       // pressable only while both slots are filled
  Ref<Text> title;          // the mode's name
  std::shared_ptr<SongConfig> config;
  // Menu openings towards the next interstitial advert; -1 in a new process.
  static int32_t shouldShowInterstitial;
  // The list's normalised scroll position when the last play started; (0, 1) is the top.
  static Vec2 cachedPosition;
  static constexpr const char* defaultName = "+";

  // Builds the rows; runs once the catalogue exists.
  void OnConfigLoaded();
  // A row's tap after it charged the song's energy; true: the energy is to be given back
  // (mashup mode only picks songs, and a menu already on its way out plays nothing more).
  bool Select(std::shared_ptr<Song> song);
  // The mashup button: charges both songs' energy and plays the pair.
  void Ready();
  // A tap on a slot label empties that slot.
  void Set(Text& text);
  // The mode switch (keep false); keep true shows the mode without changing it.
  void Switch(bool keep);
  // Fades the menu out and loads the play scene; no song means the mashup pair.
  Task<> PlayGame(std::shared_ptr<Song> song);

  // True while the clip player that fades the menu out is busy: a play now would end at once.
  bool leaving() const;
  // The rows made from the template, in catalogue order.
  const std::vector<Ref<SongDisplay>>& rows() const { return rows_; }

  // By name, for the scene's buttons: "Ready", "Switch", "SetFirst", "SetSecond".
  bool CallMethod(std::string_view method) override;

 protected:
  Task<> OnFirstRun() override;

 private:
  ClipPlayer* fader() const;
  void RefreshMashupButton();
  std::vector<Ref<SongDisplay>> rows_;
};

}  // namespace pf
