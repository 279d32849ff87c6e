// Where the service settings come from, and the addresses they make.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ContentTest.h"
#include "content/Downloader.h"
#include "platform/services/CloudStorage.h"

namespace pf::test {
namespace {

class SettingsTest : public ContentTest {
 protected:
  // An environment variable belongs to the process and would reach later tests if left set. The
  // base version goes last because it takes down the engine and the save folder.
  void TearDown() override {
    ::unsetenv("PULSEFIELD_PROJECT_ID");
    Settings::Reload();
    ContentTest::TearDown();
  }
};

// The layers are added from the weakest to the strongest while the lower ones stay in place, so
// each check proves that the new layer wins.
TEST_F(SettingsTest, OverridesBeatTheEnvironmentWhichBeatsTheSettingsFileWhichBeatsDefaults) {
  Settings::Reload();
  EXPECT_EQ(Settings::Get(Settings::kProjectId), "pulsefield");

  WriteFile(Paths::PersistentFolder() + "/settings.json",
            R"({"project_id": "from-file", "web_stall_timeout_ms": 1500, "bucket_suffix": [1]})");
  Settings::Reload();
  EXPECT_EQ(Settings::Get(Settings::kProjectId), "from-file");
  // SetUp has set an override of 300, which would hide the 1500 from the file.
  Settings::Clear(Settings::kStallTimeoutMs);
  EXPECT_EQ(Settings::GetInt(Settings::kStallTimeoutMs), 1500);
  EXPECT_EQ(Settings::Get(Settings::kBucketSuffix), ".songs") << "a value of the wrong type is ignored";
  EXPECT_TRUE(Log::Contains("\"bucket_suffix\" must be a string or a number", true));

  ::setenv("PULSEFIELD_PROJECT_ID", "from-env", 1);
  // No Reload stands between setenv and this read, so the environment must be looked up at the
  // time of the call.
  EXPECT_EQ(Settings::Get(Settings::kProjectId), "from-env");
  EXPECT_EQ(CloudStorage::DefaultBucket(), "from-env.songs");

  Settings::Set(Settings::kProjectId, "from-override");
  EXPECT_EQ(Settings::Get(Settings::kProjectId), "from-override");

  Settings::Set(Settings::kConnectTimeoutMs, "soon");
  // The unusable override gives way to the built-in 10000; the 1000 from SetUp was already
  // replaced by "soon".
  EXPECT_EQ(Settings::GetInt(Settings::kConnectTimeoutMs), 10000);
  EXPECT_TRUE(Log::Contains("is not a whole number", true));
}

TEST_F(SettingsTest, DownloadAddressKeepsEveryNameInOneEscapedPathSegment) {
  // Given without a final slash, which the address must supply before v0.
  Settings::Set(Settings::kStorageEndpoint, "https://storage.example.test/base");
  Settings::Set(Settings::kProjectId, "demo");
  EXPECT_EQ(Downloader::DownloadUrl("canon in d"),
            "https://storage.example.test/base/v0/b/demo.songs/o/canon%20in%20d?alt=media");
  // A raw slash would add a path segment and a raw question mark would start the query early. The
  // percent sign itself becomes %25, once.
  EXPECT_EQ(Downloader::DownloadUrl("a?b#c/d%e&f"),
            "https://storage.example.test/base/v0/b/demo.songs/o/a%3Fb%23c%2Fd%25e%26f?alt=media");
  Settings::Clear(Settings::kStorageEndpoint);
  EXPECT_EQ(CloudStorage::Endpoint(),
            Settings::FileAddress(Paths::DataFolder() + "/storage") + "/");
}

}  // namespace
}  // namespace pf::test
