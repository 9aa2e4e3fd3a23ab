// The big demo show generated into a temporary folder with its cache freshly filled, for the benchmarks
// that read a whole show; removed again at the end.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "demo_show/demo_show.h"
#include "quiet_host.h"
#include "toris/table_cache.h"

namespace bench {

struct BigShowCache {
  std::filesystem::path root;
  std::filesystem::path cache;
  std::string vnr;
  QuietHost host;

  // `prefix` names the temporary folder, so that a leftover says which benchmark made it.
  explicit BigShowCache(const std::string& prefix) {
    std::random_device random;
    root = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    demo_show::Options options;
    options.outDir = root / "show";
    options.scale = demo_show::Scale::Big;
    const demo_show::GeneratedShow show = demo_show::Generate(options);
    vnr = options.vnr;
    cache = root / "cache";
    std::filesystem::create_directories(cache);
    toris::CacheConfig config;
    config.cacheFolder = cache;
    config.forceCopy = true;
    config.vnr = vnr;
    config.mode = toris::DataSourceMode::Folder;
    config.torisDataFolder = show.dataFolder.string();
    if (!toris::RefreshCache(config, host)) throw std::runtime_error("cache refresh failed");
  }
  ~BigShowCache() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  BigShowCache(const BigShowCache&) = delete;
  BigShowCache& operator=(const BigShowCache&) = delete;
};

}  // namespace bench
