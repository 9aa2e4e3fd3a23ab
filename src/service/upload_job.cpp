#include "service/upload_job.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "base/number_format.h"

namespace service {

namespace fs = std::filesystem;

namespace {

// A line break in a value would start a key of its own (a second "url", say).
void CheckValue(const char* key, const std::string& value) {
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0')
      throw std::runtime_error(std::string("Ung\xFCltiger Wert f\xFCr \"") + key + "\" im Upload-Auftrag");
}

// The code names files in the upload folder and must stay there.
void CheckCode(const std::string& code) {
  bool ok = !code.empty() && code != "." && code != "..";
  for (char c : code)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) ok = false;
  if (!ok)
    throw std::runtime_error(
        "Ung\xFCltiger Pr\xFC"
        "fungscode \"" +
        code + "\" f\xFCr den Upload");
}

void MakeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder))
    throw std::runtime_error("Der Ordner " + folder.string() + " kann nicht angelegt werden");
}

void MoveArchive(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return;
  // Another drive: copy, then remove the original.
  error.clear();
  if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error) {
    fs::remove(from, error);
    return;
  }
  // A copy broken off (a full disk) is no archive: it must not lie in the queue.
  std::error_code ignored;
  fs::remove(to, ignored);
  throw std::runtime_error("Das Archiv " + from.string() +
                           " kann nicht in den Upload-Ordner verschoben werden");
}

}  // namespace

std::string UploadArchiveName(const std::string& code, base::DateTime now) {
  std::string stamp;
  for (char c : base::FloatToStr(now))
    if (c != base::kDecimalSeparator) stamp += c;
  return code + "-" + stamp + ".zip";
}

std::string UploadJobText(const UploadJobData& job, const fs::path& archiveInQueue,
                          const std::string& adminBase) {
  std::string text = "[data]\r\n";
  auto add = [&](const char* key, const std::string& value) {
    CheckValue(key, value);
    text += key;
    text += '=';
    text += value;
    text += "\r\n";
  };
  add("url", "http://" + adminBase + "/" + kUploadScript);
  add("file", archiveInQueue.string());
  add("class", job.code);
  add("database", job.database);
  add("rv", job.rv);
  if (job.remain) add("remain", base::IntToStr(*job.remain));
  if (job.total) add("total", base::IntToStr(*job.total));
  return text;
}

fs::path WriteUploadJob(const UploadJobData& job, const UploadJobPlace& place, base::Host& host,
                        const UploadJobHooks& hooks, base::DateTime now) {
  CheckCode(job.code);
  MakeFolder(place.cacheFolder);
  MakeFolder(place.uploadFolder);
  const fs::path archive = place.uploadFolder / UploadArchiveName(job.code, now);
  // Checked before anything moves, so that a bad value leaves the archive where it was.
  const std::string text = UploadJobText(job, archive, place.adminBase);
  MoveArchive(job.archive, archive);

  const fs::path pre = place.uploadFolder / (job.code + ".pre");
  const fs::path ready = place.uploadFolder / (job.code + ".job");
  std::error_code error;
  {
    // A fresh file: keys of an earlier, broken-off job must not survive into this one.
    std::ofstream out(pre, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      // Without its job the archive in the queue would never be sent nor removed.
      fs::remove(pre, error);
      fs::remove(archive, error);
      throw std::runtime_error("Der Upload-Auftrag " + pre.string() + " kann nicht geschrieben werden");
    }
  }
  // The older job of this competition is replaced unsent: its data is out of date.
  fs::remove(ready, error);
  error.clear();
  fs::rename(pre, ready, error);
  if (error) {
    fs::remove(pre, error);
    fs::remove(archive, error);
    throw std::runtime_error("Der Upload-Auftrag " + ready.string() + " kann nicht angelegt werden");
  }

  host.AppendLog(kJobCreatedLine);
  try {
    if (hooks.startWorker) hooks.startWorker();
  } catch (const std::exception& e) {
    host.AppendLog(std::string("<FONT COLOR=\"#ff0000\">Fehler: ") + e.what() + "</FONT>");
  }
  if (hooks.switchWatcherOn) hooks.switchWatcherOn();
  return ready;
}

}  // namespace service
