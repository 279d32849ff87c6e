/*
 * Builds cloud-storage download addresses from the project, bucket and endpoint settings, which
 * are read again on each call.
 */
#include "platform/services/CloudStorage.h"

#include "platform/Settings.h"
#include "platform/services/WebRequest.h"

namespace pf {

std::string CloudStorage::ProjectId() { return Settings::Get(Settings::kProjectId); }

std::string CloudStorage::DefaultBucket() {
  return ProjectId() + Settings::Get(Settings::kBucketSuffix);
}

std::string CloudStorage::Endpoint() {
  std::string base = Settings::Get(Settings::kStorageEndpoint);
  // An empty setting becomes "/", and a missing slash is added because DownloadUrl appends "v0/b/"
  // directly.
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

std::string CloudStorage::DownloadUrl(const std::string& bucket, const std::string& object) {
  return Endpoint() + "v0/b/" + WebRequest::Escape(bucket) + "/o/" + WebRequest::Escape(object) +
         "?alt=media";
}

}  // namespace pf
