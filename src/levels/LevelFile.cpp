#include "levels/LevelFile.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "platform/Json.h"

namespace pf {
namespace {

// Streams the text into a Mission without building a document first: a 10,000-command level
// parses in a few milliseconds. Where the reader stands is one of a few states; a member of no
// interest has its value skipped whatever its shape.
class LevelSax {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  Mission mission;

  bool null() { return Scalar(Kind::Null, 0, nullptr); }
  bool boolean(bool) { return Scalar(Kind::Boolean, 0, nullptr); }
  bool number_integer(number_integer_t v) { return Scalar(Kind::Integer, static_cast<double>(v), nullptr); }
  bool number_unsigned(number_unsigned_t v) { return Scalar(Kind::Integer, static_cast<double>(v), nullptr); }
  bool number_float(number_float_t v, const string_t&) { return Scalar(Kind::Fraction, v, nullptr); }
  bool string(string_t& s) { return Scalar(Kind::String, 0, &s); }
  bool binary(binary_t&) { return Scalar(Kind::Boolean, 0, nullptr); }

  bool start_object(std::size_t) {
    if (skip_ > 0) return Nest();
    switch (where_) {
      case Where::Top:
        where_ = Where::Root;
        return true;
      case Where::Commands:
        current_ = Command{};
        where_ = Where::Command;
        return true;
      default:
        return Container("an object");
    }
  }

  bool start_array(std::size_t) {
    if (skip_ > 0) return Nest();
    if (where_ == Where::RootValue && member_ == Member::JumpIndex) {
      mission.jumpIndex.emplace();  // a repeated member replaces the earlier one
      where_ = Where::JumpIndex;
      index_ = 0;
      return true;
    }
    if (where_ == Where::RootValue && member_ == Member::Commands) {
      mission.commands.emplace();
      where_ = Where::Commands;
      index_ = 0;
      return true;
    }
    return Container("an array");
  }

  bool end_object() {
    if (skip_ > 0) return Unnest();
    if (where_ == Where::Command) {
      mission.commands->push_back(std::move(current_));
      ++index_;
      where_ = Where::Commands;
    } else {
      where_ = Where::Done;
    }
    return true;
  }

  bool end_array() {
    if (skip_ > 0) return Unnest();
    where_ = Where::Root;  // the end of "jumpIndex" or "commands"
    return true;
  }

  bool key(string_t& k) {
    if (skip_ > 0) return true;
    if (where_ == Where::Root) {
      member_ = k == "jumpIndex" ? Member::JumpIndex : k == "commands" ? Member::Commands : Member::Other;
      where_ = Where::RootValue;
    } else {
      member_ = k == "time" ? Member::Time : k == "rate" ? Member::Rate : k == "type" ? Member::Type : Member::Other;
      where_ = Where::CommandValue;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // The library's message says where: "at line L, column C".
    throw JsonError(std::string("not valid JSON: ") + ex.what());
  }

 private:
  enum class Where { Top, Root, RootValue, JumpIndex, Commands, Command, CommandValue, Done };
  enum class Member { JumpIndex, Commands, Time, Rate, Type, Other };
  enum class Kind { Null, Boolean, Integer, Fraction, String };

  static const char* Name(Kind k) {
    switch (k) {
      case Kind::Null: return "null";
      case Kind::Boolean: return "a boolean";
      case Kind::Integer: return "an integer";
      case Kind::Fraction: return "a fraction";
      case Kind::String: return "a string";
    }
    return "a value";
  }

  // What the member being read must hold.
  const char* Expected() const {
    switch (where_) {
      case Where::Top:
      case Where::Commands: return "an object";
      case Where::JumpIndex: return "an integer";
      case Where::RootValue: return "an array";
      default: return member_ == Member::Type ? "a string" : "a number";
    }
  }

  bool Ignored() const {
    return (where_ == Where::RootValue || where_ == Where::CommandValue) && member_ == Member::Other;
  }

  // An object or array where the reader does not expect one: skipped or an error.
  bool Container(const char* found) {
    if (!Ignored()) Wrong(found);
    return Nest();
  }
  bool Nest() {
    ++skip_;
    return true;
  }
  bool Unnest() {
    if (--skip_ == 0) where_ = where_ == Where::RootValue ? Where::Root : Where::Command;
    return true;
  }

  std::string Path() const {
    std::string p = "level file: ";
    switch (where_) {
      case Where::JumpIndex: return p + "jumpIndex[" + std::to_string(index_) + "]";
      case Where::Commands: return p + "commands[" + std::to_string(index_) + "]";
      case Where::CommandValue:
        return p + "commands[" + std::to_string(index_) + "]." +
               (member_ == Member::Time ? "time" : member_ == Member::Rate ? "rate" : "type");
      case Where::RootValue: return p + (member_ == Member::JumpIndex ? "jumpIndex" : "commands");
      default: return p + "top level";
    }
  }
  [[noreturn]] void Wrong(const char* found) const {
    throw JsonError(Path() + ": expected " + Expected() + ", found " + found);
  }

  bool Scalar(Kind kind, double v, string_t* s) {
    if (skip_ > 0) return true;
    switch (where_) {
      case Where::RootValue:
        if (member_ != Member::Other) {
          if (kind != Kind::Null) Wrong(Name(kind));
          // A null list is an absent one.
          if (member_ == Member::JumpIndex) mission.jumpIndex.reset();
          else mission.commands.reset();
        }
        where_ = Where::Root;
        return true;
      case Where::JumpIndex:
        // Integers, also when written as 40.0 or 4E1.
        if ((kind != Kind::Integer && kind != Kind::Fraction) || v != std::floor(v)) Wrong(Name(kind));
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
          Wrong("an integer out of range");
        mission.jumpIndex->push_back(static_cast<int32_t>(v));
        ++index_;
        return true;
      case Where::CommandValue:
        if (member_ == Member::Time || member_ == Member::Rate) {
          if (kind != Kind::Integer && kind != Kind::Fraction) Wrong(Name(kind));
          (member_ == Member::Time ? current_.time : current_.rate) = static_cast<float>(v);
        } else if (member_ == Member::Type) {
          if (kind == Kind::String) current_.type = std::move(*s);
          else if (kind == Kind::Null) current_.type.reset();
          else Wrong(Name(kind));
        }
        where_ = Where::Command;
        return true;
      default:
        Wrong(Name(kind));
    }
  }

  Where where_ = Where::Top;
  Member member_ = Member::Other;
  int skip_ = 0;
  int64_t index_ = 0;
  Command current_;
};

}  // namespace

Mission LevelFile::Read(const std::string& text) {
  LevelSax sax;
  nlohmann::json::sax_parse(text, &sax);
  return std::move(sax.mission);
}

void LevelFile::AppendNumber(std::string& out, float value) {
  if (!std::isfinite(value))
    throw std::domain_error("a level cannot hold the number " + fmt::format("{}", value));
  // fmt never consults the locale unless asked to, and its "G" is printf's "%G".
  fmt::format_to(std::back_inserter(out), "{:.7G}", static_cast<double>(value));
}

std::string LevelFile::FormatNumber(float value) {
  std::string s;
  AppendNumber(s, value);
  return s;
}

std::string LevelFile::Write(const Mission& mission) {
  const auto& jumps = mission.JumpIndex();
  const auto& cmds = mission.Commands();
  std::string out;
  out.reserve(32 + jumps.size() * 6 + cmds.size() * 40);
  out += "{\"jumpIndex\":[";
  for (size_t i = 0; i < jumps.size(); ++i) {
    if (i) out += ',';
    fmt::format_to(std::back_inserter(out), "{}", jumps[i]);
  }
  out += "],\"commands\":[";
  for (size_t i = 0; i < cmds.size(); ++i) {
    if (i) out += ',';
    out += "{\"time\":";
    AppendNumber(out, cmds[i].time);
    out += ",\"rate\":";
    AppendNumber(out, cmds[i].rate);
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace pf
