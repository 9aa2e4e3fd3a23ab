// The record-change maintenance on a live file: lock, read afresh, plan, and write only on Commit.

#include <chrono>
#include <thread>

#include "base/os/shared_file.h"
#include "toris/dbf/cdx_format.h"
#include "toris/dbf/cdx_index.h"
#include "toris/dbf/cdx_update.h"
#include "toris/dbf/cdx_util.h"

namespace toris::dbf {

namespace {

// Visual FoxPro's index lock: one byte far beyond any real file size, taken exclusively by a writer and
// shared by readers of engines that follow the scheme.
constexpr uint64_t kIndexLockOffset = 0x7FFFFFFEu;
constexpr uint64_t kIndexLockLength = 1;
// Toris holds the index lock only while it writes a few pages; wait a little before giving up.
constexpr int kLockTries = 40;
constexpr auto kLockPause = std::chrono::milliseconds(50);

}  // namespace

struct CdxPendingUpdate::Impl {
  base::os::SharedFile file;
  std::string fileName;
  bool locked = false;
  bool committed = false;
  cdx::UpdatePlan plan;

  void Release() noexcept {
    if (locked) {
      try {
        file.Unlock(kIndexLockOffset, kIndexLockLength);
      } catch (...) {
        // Closing the file below releases the lock as well.
      }
      locked = false;
    }
    file.Close();
  }
  ~Impl() { Release(); }
};

CdxPendingUpdate::CdxPendingUpdate(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CdxPendingUpdate::~CdxPendingUpdate() = default;

bool CdxPendingUpdate::HasChanges() const {
  return !impl_->plan.changedPages.empty();
}

std::vector<uint32_t> CdxPendingUpdate::ChangedPages() const {
  return impl_->plan.changedPages;
}

void CdxPendingUpdate::Commit() {
  Impl& impl = *impl_;
  if (impl.committed) return;
  if (!impl.locked) cdx::Fail(impl.fileName, "Sperre ist nicht mehr gehalten - nichts geschrieben");
  try {
    // New pages before the pages that point at them, the directory header with its change counter last,
    // so that an engine comparing the counter sees the change only once it is complete.
    const std::vector<uint32_t>& pages = impl.plan.changedPages;
    std::vector<uint32_t> order;
    for (uint32_t p : pages) {
      if (p >= impl.plan.originalSize) order.push_back(p);
    }
    for (uint32_t p : pages) {
      if (p < impl.plan.originalSize && p >= cdx::kPageSize) order.push_back(p);
    }
    for (uint32_t p : pages) {
      if (p < cdx::kPageSize) order.push_back(p);
    }
    for (uint32_t p : order) {
      impl.file.WriteAt(p, std::span<const uint8_t>(impl.plan.image.data() + p, cdx::kPageSize));
    }
    if (!order.empty()) impl.file.Flush();
  } catch (const base::os::FileError& e) {
    impl.Release();
    cdx::Fail(impl.fileName, std::string("Schreiben fehlgeschlagen: ") + e.what());
  }
  impl.committed = true;
  impl.Release();
}

std::unique_ptr<CdxPendingUpdate> PrepareCdxUpdate(const std::filesystem::path& cdxPath,
                                                   const RecordLayout& layout, uint32_t recno,
                                                   RecordBytes before, RecordBytes after) {
  auto impl = std::make_unique<CdxPendingUpdate::Impl>();
  impl->fileName = cdxPath.filename().string();
  try {
    impl->file = base::os::SharedFile::Open(cdxPath, base::os::SharedFile::Access::ReadWrite);
    for (int attempt = 0; attempt < kLockTries && !impl->locked; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(kLockPause);
      impl->locked = impl->file.TryLock(kIndexLockOffset, kIndexLockLength);
    }
    if (!impl->locked) {
      cdx::Fail(impl->fileName, "ist von einem anderen Programm gesperrt - nichts geschrieben");
    }
    // Read only now, under the lock: what another program wrote before is part of the picture.
    const std::vector<uint8_t> bytes = impl->file.ReadAll();
    impl->plan = cdx::PlanCdxUpdate(bytes, impl->fileName, layout, recno, before, after);
  } catch (const base::os::FileError& e) {
    cdx::Fail(impl->fileName, std::string("kann nicht ge\xF6"
                                          "ffnet werden: ") +
                                  e.what());
  }
  return std::make_unique<CdxPendingUpdate>(std::move(impl));
}

}  // namespace toris::dbf
