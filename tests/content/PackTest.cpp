// The `pack` program, run as a level designer runs it.
#include <gtest/gtest.h>

#include "ContentTest.h"
#include "content/Downloader.h"
#include "platform/services/SongPackage.h"

namespace pf::test {
namespace {

class PackTest : public ContentTest {};

TEST_F(PackTest, PacksTheLooseFilesIntoAPackageTheLoaderReads) {
  TempDir work;
  WriteFile(work.file("data/canon in d.mp3"), Mp3());
  WriteFile(work.file("data_json/canon in d.json"), Level());
  WriteFile(work.file("data/ode to joy.mp3"), Mp3());
  WriteFile(work.file("data_json/ode to joy.json"), Level());
  WriteFile(work.file("data_json/level only.json"), Level());  // no audio: not packed by --all

  // The full qualification is needed because the fixture inherits a Run for routines, which hides
  // the free function that starts programs. The program runs inside work, so data, data_json and
  // out are relative to it.
  auto r = ::pf::test::Run({Program("pack"), "--all", "--out", "out"}, work.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Paths::Exists(work.file("out/canon in d")));
  EXPECT_TRUE(Paths::Exists(work.file("out/ode to joy")));
  EXPECT_FALSE(Paths::Exists(work.file("out/level only")));

  std::string bytes = ReadFile(work.file("out/canon in d"));
  // Check answers with an error text, so an empty string means a good package.
  EXPECT_EQ(SongPackage::Check(bytes, "canon in d"), "");
  // Equal byte for byte, so the output may hold nothing that changes from run to run, such as the
  // time of packing.
  EXPECT_EQ(bytes, SongPackage::BuildSong("canon in d", Mp3(), Level()));

  // The packed file is what LoadDefault reads from the packaged data folder.
  Paths::SetDataFolder(work.file("out"));
  Downloader loader;
  auto loaded = RunVoid(loader.LoadDefault("canon in d"));
  ASSERT_TRUE(loaded.value) << loaded.error;
  EXPECT_EQ(loader.data.at("canon in d")->data, Level());
  EXPECT_TRUE(loader.data.at("canon in d")->audio);
}

// Each name has exactly one fault: no mp3 at all, a json cut off inside an array, or an mp3 that
// is plain text. The error must therefore name that very file and not its sound partner.
TEST_F(PackTest, RefusesMissingOrBrokenInputsAndNamesTheFile) {
  TempDir work;
  WriteFile(work.file("data/broken level.mp3"), Mp3());
  WriteFile(work.file("data_json/broken level.json"), "{\"jumpIndex\":[");
  WriteFile(work.file("data/not audio.mp3"), "this is no mp3");
  WriteFile(work.file("data_json/not audio.json"), Level());
  WriteFile(work.file("data_json/no audio.json"), Level());

  struct Case {
    const char* name;
    const char* errorPart;
  };
  for (const auto& c : std::vector<Case>{{"no audio", "data/no audio.mp3"},
                                        {"broken level", "data_json/broken level.json"},
                                        {"not audio", "data/not audio.mp3"}}) {
    SCOPED_TRACE(c.name);
    auto r = ::pf::test::Run({Program("pack"), c.name}, work.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
    // No --out is given here, so the check looks for a leftover package in the working folder
    // itself.
    EXPECT_FALSE(Paths::Exists(work.file(c.name)));
  }
  // Calling it without arguments is a usage error with its own exit code 2, apart from the 1 for
  // bad input.
  EXPECT_EQ(::pf::test::Run({Program("pack")}, work.path()).exitCode, 2);
}

}  // namespace
}  // namespace pf::test
