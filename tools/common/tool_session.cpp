#include "common/tool_session.h"

#include <exception>
#include <random>

#include "base/os/settings_store.h"
#include "base/xc_core.h"
#include "common/tool_args.h"
#include "shell/service_secrets.h"
#include "toris/table_cache.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

std::optional<shell::ServiceSecrets> StoredSecrets() {
  try {
    if (auto store = base::os::OpenSettingsStore()) return shell::LoadServiceSecrets(*store);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

void StderrHost::AppendLog(const std::string& line) {
  Say(base::StripTags(line));
}

bool StderrHost::AskYesNo(const std::string& text) {
  AppendLog(answerYes_ ? text + " Ja" : text);
  return answerYes_;
}

PrivateFolder::PrivateFolder(const std::string& prefix) {
  std::random_device random;
  path_ = fs::temp_directory_path() / (prefix + std::to_string(random()));
  fs::create_directories(path_);
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool CopyShowTables(const std::string& torisFolder, const std::string& vnr, const fs::path& cacheFolder,
                    base::Host& host) {
  toris::CacheConfig config;
  config.cacheFolder = cacheFolder;
  config.forceCopy = true;
  config.vnr = vnr;
  config.mode = toris::DataSourceMode::Folder;
  config.torisDataFolder = torisFolder;
  return toris::RefreshCache(config, host);
}

std::string StoredAccessToken() {
  const std::optional<shell::ServiceSecrets> secrets = StoredSecrets();
  return secrets ? secrets->AccessToken : shell::kDefaultAccessToken;
}

std::string StoredUploadPassword() {
  const std::optional<shell::ServiceSecrets> secrets = StoredSecrets();
  return secrets ? secrets->UploadPassword : shell::kDefaultUploadPassword;
}

}  // namespace tools
