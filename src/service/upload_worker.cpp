#include "service/upload_worker.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ini_file.h"
#include "base/number_format.h"
#include "base/xc_core.h"
#include "service/upload_queue.h"

namespace service {

namespace fs = std::filesystem;

namespace {

constexpr char kRedErrorStart[] = "<FONT COLOR=\"#ff0000\"><B>Fehler:</B> ";
constexpr char kFontEnd[] = "</FONT>";

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The waiting jobs in the order Windows lists a folder (by name, case ignored).
std::optional<fs::path> FirstWaitingJob(const fs::path& folder) {
  std::vector<fs::path> jobs;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (Upper(path.extension().string()) == ".JOB") jobs.push_back(path);
  }
  if (jobs.empty()) return std::nullopt;
  return *std::min_element(jobs.begin(), jobs.end(), [](const fs::path& a, const fs::path& b) {
    return Upper(a.filename().string()) < Upper(b.filename().string());
  });
}

std::string FirstUnderscoreToSlash(std::string text) {
  const auto underscore = text.find('_');
  if (underscore != std::string::npos) text[underscore] = '/';
  return text;
}

class Worker {
 public:
  explicit Worker(const UploadWorkerContext& context) : c_(context) {}

  void Run() {
    std::optional<fs::path> current;
    try {
      while (!Terminating()) {
        const std::optional<fs::path> job = FirstWaitingJob(c_.uploadFolder);
        if (!job) break;
        // Only the extension changes: a ".job" somewhere in the folder path stays as it is.
        fs::path exec = *job;
        exec.replace_extension(".exec");
        std::error_code error;
        fs::remove(exec, error);
        error.clear();
        fs::rename(*job, exec, error);
        if (error) {
          // A newer export of the same competition has just replaced the job: look again.
          if (!fs::exists(*job)) continue;
          throw std::runtime_error("Der Upload-Auftrag " + job->string() +
                                   " kann nicht \xFC"
                                   "bernommen werden");
        }
        current = exec;
        SendJob(exec);
        current.reset();
      }
    } catch (const std::exception& e) {
      Log(std::string("<FONT COLOR=\"#ff0000\">Fehler: ") + e.what() + kFontEnd);
      if (current) {
        std::error_code ignored;
        fs::remove(*current, ignored);
      }
    } catch (...) {
    }
    UploadView* view = c_.view;
    if (view)
      c_.host->Post([view] {
        if (view->StatusCaption() == kStatusBusyCaption) view->SetStatusCaption(kStatusCaption);
      });
  }

 private:
  bool Terminating() const { return c_.terminate && c_.terminate->load(); }

  void Log(const std::string& line) {
    c_.host->Post([host = c_.host, line] { host->AppendLog(line); });
  }
  // Error lines go into the list as they are, without the log's trimming and scrolling.
  void LogDirect(const std::string& line) {
    c_.host->Post([host = c_.host, line] { host->AddLogDirect(line); });
  }

  void SendJob(const fs::path& exec) {
    std::string className, database, url, rv, file;
    std::int32_t total = 0, remain = 0;
    const std::optional<base::IniFile> ini = base::IniFile::Load(exec);
    if (ini) {
      className = FirstUnderscoreToSlash(ini->ReadString("data", "class", ""));
      database = ini->ReadString("data", "database", "");
      url = ini->ReadString("data", "url", "");
      rv = ini->ReadString("data", "rv", "");
      total = base::StrToIntDef(ini->ReadString("data", "total", "0"), 0);
      remain = base::StrToIntDef(ini->ReadString("data", "remain", "0"), 0);
      file = ini->ReadString("data", "file", "");
    } else {
      LogDirect(kRedErrorStart + ("Der Upload-Auftrag " + exec.string() + " kann nicht gelesen werden") +
                kFontEnd);
    }

    Log("Starte Upload von Pr\xFC"
        "fung <FONT COLOR=\"#0000ff\"><B>" +
        className + "</B></FONT>");
    // A job without data ends here; its ".exec" stays until the next start empties the folder.
    if (file.empty()) return;

    HttpRequest request;
    request.url = url;
    request.agent = UserAgent::Default;
    request.fields.push_back({"project", base::UrlEncode(database, false)});
    request.fields.push_back({"password", base::UrlEncode(c_.uploadPassword, false)});
    if (!rv.empty()) request.fields.push_back({"default", base::UrlEncode(rv, false)});
    request.file = FilePart{"xml", fs::path(file), {}};
    request.cancel = c_.terminate;

    std::string reply;
    std::optional<std::string> transportError;
    try {
      std::unique_ptr<HttpClient> client = c_.newClient();
      if (c_.sentBytes) {
        c_.sentBytes->Add(MultipartBodySize(request) + static_cast<std::int64_t>(url.size()));
        if (c_.view)
          c_.host->Post([view = c_.view, caption = ShowSentBytes(c_.sentBytes->Value())] {
            view->SetSentBytesCaption(caption);
          });
      }
      reply = client->PostMultipart(request);
    } catch (const std::exception& e) {
      transportError = e.what();
      LogDirect(kRedErrorStart + *transportError + kFontEnd);
    }

    // Ending with the program: nobody is left to read a message.
    if (Terminating()) return;

    if (transportError) {
      // The failure is already in the log; the message box shows it rather than an empty reply.
      ShowError(*transportError);
    } else if (reply != "ok") {
      LogDirect(kRedErrorStart + base::Trim(reply) + kFontEnd);
      ShowError(reply);
    } else if (total < 1) {
      Log("Prf. <B>" + className + "</B> hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>");
    } else {
      Log("Prf. <B>" + className + "</B> (" + base::IntToStr(remain) + "/" + base::IntToStr(total) +
          ") hochgeladen ... <FONT COLOR=\"#009900\"><B>OK!</B></FONT>");
    }

    // Sent once, whatever the reply: the next export writes a fresh job.
    std::error_code ignored;
    fs::remove(fs::path(file), ignored);
    fs::remove(exec, ignored);
    try {
      if (c_.refreshServerState) c_.refreshServerState();
    } catch (...) {
    }
  }

  void ShowError(const std::string& text) {
    if (c_.view) c_.host->Post([view = c_.view] { view->RepaintLog(); });
    // The worker goes on only after the operator has closed the message.
    c_.host->PostAndWait([host = c_.host, text] { host->ShowMessage(text); });
  }

  const UploadWorkerContext& c_;
};

}  // namespace

void ProcessUploadJobs(const UploadWorkerContext& context) {
  if (!context.host) return;
  Worker(context).Run();
}

WorkerThread::WorkerThread(Body body) : body_(std::move(body)) {}

WorkerThread::~WorkerThread() {
  Terminate();
  WaitFor();
}

bool WorkerThread::IsActive() const {
  const State state = state_.load();
  return state == State::Initializing || state == State::Active;
}

void WorkerThread::Start() {
  // The previous run has ended (or been asked to): discard it.
  WaitFor();
  terminate_ = false;
  state_ = State::Initializing;
  try {
    thread_ = std::thread([this] {
      State expected = State::Initializing;
      state_.compare_exchange_strong(expected, State::Active);
      try {
        body_(terminate_);
      } catch (...) {
        // Nothing escapes a worker; the watcher starts it again while jobs wait.
      }
      state_ = State::Finished;
    });
  } catch (...) {
    state_ = State::Finished;
    throw;
  }
}

void WorkerThread::Terminate() {
  terminate_ = true;
  State expected = State::Active;
  if (!state_.compare_exchange_strong(expected, State::Terminating)) {
    expected = State::Initializing;
    state_.compare_exchange_strong(expected, State::Terminating);
  }
}

void WorkerThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace service
