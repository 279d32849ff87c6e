#pragma once
// The cloud-storage client: the project identifier names the default bucket, and objects are
// downloaded from the endpoint's "v0/b/<bucket>/o/<object>?alt=media". The project identifier,
// the bucket suffix and the endpoint are settings; by default the endpoint is the packaged
// storage folder (assets/storage), laid out in the same paths, through a file address.
#include <string>

namespace pf {

class CloudStorage {
 public:
  // The project identifier of the cloud application's options (setting "project_id").
  static std::string ProjectId();
  // The project's default storage bucket: the identifier followed by "bucket_suffix".
  static std::string DefaultBucket();
  // The download endpoint base, always ending in "/" (setting "storage_endpoint").
  static std::string Endpoint();
  // The download address of `object` in `bucket`; both are percent-encoded as one path
  // segment each, so "/", "?", "#" and spaces in a name cannot change what is fetched.
  static std::string DownloadUrl(const std::string& bucket, const std::string& object);
};

}  // namespace pf
