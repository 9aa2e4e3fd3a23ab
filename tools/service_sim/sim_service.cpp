/*
 * Implements the simulated web service behind SimServer. Serve routes each request to the control
 * API under /_sim/, to the HTML preview, or to the emulated scripts, and for the scripts it
 * applies any queued scripted reply first and logs the exchange. State lives in the data folder:
 * config.json holds the credentials and the build, projects.json holds each project's states,
 * settings, uploads and SMO lists, and per-project folders hold results XML, documents and stored
 * JSON. mutex_ guards projects_, scripts_ and log_, and each change to a project is written back
 * with SaveProjects. Plain-text replies are converted to Windows-1252 by TextReply, while JSON and
 * HTML replies stay UTF-8.
 */
#include "service_sim/sim_service.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "service_sim/sim_preview.h"
#include "service_sim/sim_settings_page.h"
#include "service_sim/sim_zip.h"

namespace service_sim {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Prefix of the emulated admin scripts; Handle strips its six characters to get the script name.
constexpr const char* kAdmin = "/ajax/";

// Settings of a competition as get_settings.php gives them when nothing was stored.
const char* const kSettingKeys[] = {"placed", "currency", "results", "colnames"};
// Flags default to "0" in GetSettings and must be "0" or "1" when set through set_settings.php.
const char* const kFlagKeys[] = {"continue", "newtime",   "ca",          "dprocent", "team",
                                 "finished", "invisible", "nostartlist", "live",     "show_marks"};
// Ties a settings key that holds a document name to the form field that sets a new name and to the
// field whose value "1" clears it.
struct DocumentSlot {
  const char* Key;
  const char* NewField;
  const char* ClearField;
};
const DocumentSlot kSlots[] = {{"pdf_start", "PDF_start_filename", "pdf_startdel"},
                               {"pdf_result", "PDF_result_filename", "pdf_resultdel"},
                               {"link1", "link1_filename", "pdf_link1del"},
                               {"link2", "link2_filename", "pdf_link2del"},
                               {"link3", "link3_filename", "pdf_link3del"},
                               {"link4", "link4_filename", "pdf_link4del"},
                               {"parcour", "parcour_filename", "parcourdel"},
                               {"parcour2", "parcour2_filename", "parcour2del"}};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Throws on a missing file; GetVersion and PreviewIndex catch this and treat the file as absent.
  if (!in) throw std::runtime_error("Datei nicht lesbar: " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Written under a temporary name and renamed, so that a reader never sees half a file.
void WriteFileAtomic(const fs::path& path, const std::string& bytes) {
  // The temporary file sits beside the target, so the rename stays within one directory; rename
  // replaces an existing target.
  fs::create_directories(path.parent_path());
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so that a failed flush also counts as a write error; the target file is
    // then left untouched.
    if (!out) throw std::runtime_error("Datei nicht schreibbar: " + temp.string());
  }
  fs::rename(temp, path);
}

std::string Dump(const json& value) {
  // Indented output for files on disk; invalid UTF-8 is replaced rather than raising an exception.
  return value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  // Seconds since the epoch as a decimal string, used for log entries and for upload and applied
  // times.
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

SimReply JsonReply(const json& value) {
  SimReply reply;
  // Compact output; JSON replies stay UTF-8 and skip the Windows-1252 conversion of TextReply.
  reply.Body = value.dump(-1, ' ', false, json::error_handler_t::replace);
  reply.ContentType = "application/json; charset=utf-8";
  return reply;
}

// Error texts reach the client with status 200 unless the caller passes another status.
SimReply Error(const std::string& utf8Text, int status = 200) {
  return TextReply("Fehler: " + utf8Text, status);
}

const FormPart* FindPart(const std::vector<FormPart>& parts, std::string_view name) {
  // The first part with the name wins when a field is sent twice.
  for (const FormPart& part : parts)
    if (part.Name == name) return &part;
  return nullptr;
}

// Text value of a field; the client URL-encodes some fields before it puts them into the body.
std::string Field(const std::vector<FormPart>& parts, std::string_view name, bool urlEncoded) {
  const FormPart* part = FindPart(parts, name);
  // A file part never counts as a text field, so a file sent under a text field's name reads as
  // empty.
  if (part == nullptr || part->IsFile) return {};
  return urlEncoded ? PercentDecode(part->Value, false) : part->Value;
}

// Secrets are checked, never written to the log: the log says whether they matched.
bool IsSecretName(const std::string& script, const std::string& name) {
  // The hash counts as a secret only for the two SMO scripts that check it against the access
  // token.
  if (name == "password" || name == "passwd") return true;
  return name == "hash" && (script == "set_smo_execute.php" || script == "set_smo_database.php");
}

// Competition code "12S_2" as the keys the program looks states up by: "12_2" (number without phase
// letter) and "12_2S" (the grid row of the phase).
std::vector<std::string> StateKeysOf(const std::string& code) {
  // Without an underscore the whole code is the number and there is no section.
  std::string number = code, section;
  const size_t cut = code.find('_');
  if (cut != std::string::npos) {
    number = code.substr(0, cut);
    section = code.substr(cut + 1);
  }
  std::string phase;
  // A trailing D, G or S is a phase letter only after a digit: "3G" gives keys "3" and "3G", while
  // "G" or "AS" stay a single key.
  if (number.size() > 1 && (number.back() == 'D' || number.back() == 'G' || number.back() == 'S') &&
      number[number.size() - 2] >= '0' && number[number.size() - 2] <= '9') {
    phase = number.substr(number.size() - 1);
    number.pop_back();
  }
  const std::string base = section.empty() ? number : number + "_" + section;
  std::vector<std::string> keys{base};
  if (!phase.empty()) keys.push_back(base + phase);
  return keys;
}

// Demo SMO data for the seeded project: two entries and two classes whose class and division
// values pair up, one entry in state Y and one in N.
json DemoSmo() {
  json smo;
  smo["entries"] = json::array({{{"id", 1},
                                 {"class", "3"},
                                 {"division", ""},
                                 {"rider", "Lena Hofmann"},
                                 {"horse", "Filou 12"},
                                 {"id_rider", "10234567"},
                                 {"carriage", ""},
                                 {"cnr", "0123"},
                                 {"state", "Y"},
                                 {"info", ""},
                                 {"time", "08:15"}},
                                {{"id", 2},
                                 {"class", "5"},
                                 {"division", "1"},
                                 {"rider", "Jonas Berger"},
                                 {"horse", "Calimero"},
                                 {"id_rider", "10345678"},
                                 {"carriage", ""},
                                 {"cnr", "0456"},
                                 {"state", "N"},
                                 {"info", ""},
                                 {"time", "08:40"}}});
  smo["classes"] = json::array({{{"id", 1},
                                 {"class", "3"},
                                 {"division", ""},
                                 {"starttime", "2030-05-03 14:30:00"},
                                 {"closing", "PRE18"},
                                 {"closing_datetime", ""},
                                 {"caption",
                                  "Springpferdepr\xC3\xBC"
                                  "fung Kl. A*"},
                                 {"closed", "N"}},
                                {{"id", 2},
                                 {"class", "5"},
                                 {"division", "1"},
                                 {"starttime", "2030-05-03 09:00:00"},
                                 {"closing", "AUTO"},
                                 {"closing_datetime", ""},
                                 {"caption",
                                  "Dressurreiterpr\xC3\xBC"
                                  "fung Kl. L"},
                                 {"closed", "Y"}}});
  return smo;
}

}  // namespace

// Every plain-text reply passes through Utf8ToCp1252, so callers write UTF-8 literals and the
// client gets Windows-1252 bytes.
SimReply TextReply(const std::string& utf8Text, int status) {
  SimReply reply;
  reply.Status = status;
  reply.Body = Utf8ToCp1252(utf8Text);
  return reply;
}

SimService::SimService(fs::path dataFolder, const ConfigOverrides& overrides) : data_(std::move(dataFolder)) {
  std::error_code error;
  // The error is ignored here; the directory check below reports a folder that could not be made.
  fs::create_directories(data_, error);
  if (!fs::is_directory(data_))
    throw std::runtime_error(
        "Datenordner nicht verf\xC3\xBC"
        "gbar: " +
        data_.string());
  LoadOrSeed(overrides);
}

void SimService::LoadOrSeed(const ConfigOverrides& overrides) {
  const fs::path configFile = data_ / "config.json";
  if (!fs::exists(configFile)) {
    // A first start seeds config.json from the member defaults of config_ and restricts the file
    // to its owner, because it holds the passwords.
    json seed = {{"user", config_.User},
                 {"password", config_.Password},
                 {"upload_password", config_.UploadPassword},
                 {"access_token", config_.AccessToken},
                 {"build", config_.Build},
                 {"flags", config_.Flags}};
    WriteFileAtomic(configFile, Dump(seed));
    fs::permissions(configFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }
  try {
    // Keys missing from the file keep their defaults; bad JSON or a wrong type stops start-up with
    // an error instead of falling back to defaults.
    const json file = json::parse(ReadFile(configFile));
    config_.User = file.value("user", config_.User);
    config_.Password = file.value("password", config_.Password);
    config_.UploadPassword = file.value("upload_password", config_.UploadPassword);
    config_.AccessToken = file.value("access_token", config_.AccessToken);
    config_.Build = file.value("build", config_.Build);
    if (file.contains("flags")) config_.Flags = file.at("flags").get<std::vector<std::string>>();
  } catch (const json::exception& e) {
    throw std::runtime_error("config.json ist nicht lesbar: " + std::string(e.what()));
  }
  // Command-line overrides apply after the file and are not written back, so they last only for
  // this run.
  if (!overrides.User.empty()) config_.User = overrides.User;
  if (!overrides.Password.empty()) config_.Password = overrides.Password;
  if (!overrides.UploadPassword.empty()) config_.UploadPassword = overrides.UploadPassword;
  if (!overrides.AccessToken.empty()) config_.AccessToken = overrides.AccessToken;
  // An empty Build override keeps the configured build; a non-integer one stops start-up.
  if (!overrides.Build.empty() && !ParseInteger(overrides.Build, config_.Build))
    throw std::runtime_error("--build erwartet eine ganze Zahl");

  const fs::path notes = data_ / "release_notes.txt";
  // Seeded notes use the version|group|text line format that GetVersion filters by group.
  if (!fs::exists(notes))
    WriteFileAtomic(notes,
                    "1.0.0.2|2|Neue Funktion: Vorschau der Ergebnisse\n"
                    "1.0.0.2|2|Fehler beim Hochladen behoben\n");

  const fs::path projectsFile = data_ / "projects.json";
  // No projects file means a fresh data folder: the demo project is created and saved at once.
  if (!fs::exists(projectsFile)) {
    SeedProjects();
    return;
  }
  try {
    projects_ = json::parse(ReadFile(projectsFile));
    if (!projects_.contains("projects") || !projects_["projects"].is_array())
      throw std::runtime_error("\"projects\" fehlt");
    // Each project id becomes a folder name under ProjectFolder, so every id must pass IsSafeName
    // before the service starts.
    for (const json& project : projects_["projects"])
      if (!IsSafeName(project.value("id", std::string())))
        throw std::runtime_error("ung\xC3\xBCltige Projektkennung " + project.value("id", std::string()));
  } catch (const std::exception& e) {
    // Nothing is overwritten: the operator decides what to do with a broken file.
    throw std::runtime_error("projects.json ist nicht lesbar: " + std::string(e.what()));
  }
}

void SimService::SeedProjects() {
  // The demo project starts with empty states, settings and uploads, the demo SMO lists and an
  // empty applied list.
  json demo = {{"id", kDemoProjectId},       {"name", kDemoProjectName},  {"states", json::object()},
               {"settings", json::object()}, {"uploads", json::object()}, {"smo", DemoSmo()},
               {"applied", json::array()}};
  projects_ = {{"projects", json::array({demo})}};
  SaveProjects();
}

void SimService::SaveProjects() {
  // Rewrites the whole file from projects_ on every change.
  WriteFileAtomic(data_ / "projects.json", Dump(projects_));
}

json* SimService::FindProject(const std::string& id) {
  // Linear search by id; the pointer points into projects_ and stays valid only while the project
  // array is unchanged.
  for (json& project : projects_["projects"])
    if (project.value("id", std::string()) == id) return &project;
  return nullptr;
}

fs::path SimService::ProjectFolder(const std::string& id) const {
  return data_ / "projects" / id;
}

SimReply SimService::Serve(const SimRequest& request, const std::function<void(int)>& sleep) {
  // Control and preview requests bypass scripting and are not logged, so the log holds only client
  // traffic.
  if (request.Path.rfind("/_sim/", 0) == 0) return Control(request);
  if (request.Path == "/" || request.Path.rfind("/preview/", 0) == 0) return Handle(request);

  const std::string script = BaseName(request.Path);
  ScriptedReply scripted;
  bool isScripted = false;
  {
    std::lock_guard lock(mutex_);
    auto found = scripts_.find(script);
    // Each request takes one queued reply, first in first out; once a queue is empty the script is
    // handled normally again.
    if (found != scripts_.end() && !found->second.empty()) {
      scripted = found->second.front();
      found->second.pop_front();
      isScripted = true;
    }
  }
  // The delay runs outside the lock, so other requests and the control API go on meanwhile; the
  // SimServer sleep ends early when the server stops.
  if (isScripted && scripted.DelayMs > 0) sleep(scripted.DelayMs);

  SimReply reply;
  std::string note;
  // A scripted drop wins over a body, and a body skips the real handler, so nothing is stored for
  // that request; a status alone keeps the handler's work and replaces only its status.
  if (isScripted && scripted.Drop) {
    reply.Drop = true;
    note = "dropped";
  } else if (isScripted && scripted.HasBody) {
    reply.Body = scripted.Body;
    reply.Status = scripted.Status != 0 ? scripted.Status : 200;
    note = "scripted";
  } else {
    reply = Handle(request);
    if (isScripted && scripted.Status != 0) {
      reply.Status = scripted.Status;
      note = "scripted status";
    } else if (isScripted) {
      note = "delayed";
    }
  }
  // The log is written under the lock because the server runs requests on several threads.
  std::lock_guard lock(mutex_);
  LogRequest(request, reply, note);
  return reply;
}

void SimService::LogRequest(const SimRequest& request, const SimReply& reply, const std::string& note) {
  const std::string script = BaseName(request.Path);
  // A secret is shown only as whether it matched what the service expects.
  auto masked = [&](const std::string& name, const std::string& value) {
    bool ok = false;
    // The hash is compared with the access token, the upload scripts compare the URL-decoded value
    // with the upload password, and any other secret is compared with the login password.
    if (name == "hash") {
      ok = value == config_.AccessToken;
    } else if (script == "set_update.php" || script == "upd_masterlist.php") {
      ok = PercentDecode(value, false) == config_.UploadPassword;
    } else {
      ok = value == config_.Password;
    }
    return json{{"name", name}, {"value", "***"}, {"secret", ok ? "ok" : "wrong"}};
  };
  json query = json::array();
  // Names and values are converted to UTF-8 so the JSON log stays valid for Windows-1252 input.
  for (const auto& [name, value] : ParseQuery(request.Query)) {
    if (IsSecretName(script, name))
      query.push_back(masked(name, value));
    else
      query.push_back({{"name", ToUtf8(name)}, {"value", ToUtf8(value)}});
  }
  json fields = json::array();
  for (const FormPart& part : request.Parts) {
    // For files only the name, type and size are logged, never the contents.
    if (part.IsFile) {
      fields.push_back({{"name", ToUtf8(part.Name)},
                        {"file", true},
                        {"filename", ToUtf8(part.FileName)},
                        {"content_type", ToUtf8(part.ContentType)},
                        {"size", part.Value.size()}});
    } else if (IsSecretName(script, part.Name)) {
      fields.push_back(masked(part.Name, part.Value));
    } else {
      fields.push_back({{"name", ToUtf8(part.Name)}, {"value", ToUtf8(part.Value)}});
    }
  }
  // Status 0 marks a dropped reply, and only the first 500 bytes of the reply body are kept.
  json entry = {{"method", request.Method},
                {"path", ToUtf8(request.Path)},
                {"query", query},
                {"fields", fields},
                {"user_agent", ToUtf8(request.UserAgent)},
                {"accept", ToUtf8(request.Accept)},
                {"status", reply.Drop ? 0 : reply.Status},
                {"reply", ToUtf8(reply.Body.substr(0, 500))},
                {"time", Now()}};
  if (!note.empty()) entry["note"] = note;
  // A long demo must not grow without end: the oldest entries go first.
  if (log_.size() >= 5000) log_.erase(log_.begin());
  log_.push_back(std::move(entry));
}

SimReply SimService::Control(const SimRequest& request) {
  // Strips the "/_sim/" prefix that Serve matched.
  const std::string name = request.Path.substr(6);
  // GET log is the only GET command; it returns the log as a JSON array of entries.
  if (request.Method == "GET" && name == "log") {
    std::lock_guard lock(mutex_);
    return JsonReply(log_);
  }
  if (request.Method != "POST") return TextReply("Fehler: unbekannter Steuerbefehl", 404);
  json body;
  try {
    // An empty body counts as an empty object, so commands without parameters need no body.
    body = request.Body.empty() ? json::object() : json::parse(request.Body);
    if (!body.is_object()) throw std::runtime_error("kein Objekt");
  } catch (const std::exception&) {
    return TextReply("Fehler: JSON-Objekt erwartet", 400);
  }
  std::lock_guard lock(mutex_);
  try {
    if (name == "reset") {
      // Reset clears the log and every queued script; only with data set to true are all project
      // folders deleted and projects.json replaced by the demo project.
      log_ = json::array();
      scripts_.clear();
      if (body.value("data", false)) {
        std::error_code ignored;
        fs::remove_all(data_ / "projects", ignored);
        SeedProjects();
      }
      return TextReply("ok");
    }
    if (name == "script") {
      const std::string script = BaseName(body.value("script", std::string()));
      if (script.empty()) return TextReply("Fehler: \"script\" fehlt", 400);
      ScriptedReply reply;
      // json::value throws on a wrong type, and the catch below turns that into a 400 reply.
      reply.DelayMs = body.value("delay_ms", 0);
      reply.Status = body.value("status", 0);
      reply.Drop = body.value("drop", false);
      if (body.contains("body")) {
        reply.HasBody = true;
        // The scripted body is converted like TextReply output, so a test writes UTF-8 and the
        // client gets Windows-1252.
        reply.Body = Utf8ToCp1252(body.at("body").get<std::string>());
      }
      const int times = body.value("times", 1);
      // Limits are a delay of 0 to 600000 ms, times from 1 to 1000, and a status of 0, which keeps
      // the handler's, or 100 to 599.
      if (reply.DelayMs < 0 || reply.DelayMs > 600000 || times < 1 || times > 1000 ||
          (reply.Status != 0 && (reply.Status < 100 || reply.Status > 599)))
        return TextReply(
            "Fehler: Wert au\xC3\x9F"
            "erhalb des Bereichs",
            400);
      // The copies are appended behind any already queued for that script, so times 3 answers the
      // next three calls.
      for (int i = 0; i < times; ++i) scripts_[script].push_back(reply);
      return TextReply("ok");
    }
    if (name == "state") {
      json* project = FindProject(body.value("project", std::string()));
      if (project == nullptr) return TextReply("Fehler: unbekanntes Projekt", 404);
      const std::string key = body.value("key", std::string());
      const std::string state = body.value("state", std::string());
      if (key.empty()) return TextReply("Fehler: \"key\" fehlt", 400);
      // An empty state removes the key, so that competition drops out of get_state.php.
      if (state.empty())
        (*project)["states"].erase(key);
      else
        (*project)["states"][key] = state;
      SaveProjects();
      return TextReply("ok");
    }
    if (name == "smo") {
      json* project = FindProject(body.value("project", std::string()));
      if (project == nullptr) return TextReply("Fehler: unbekanntes Projekt", 404);
      // Only the lists present in the body are replaced, and each must be an array.
      for (const char* list : {"entries", "classes"}) {
        if (!body.contains(list)) continue;
        if (!body[list].is_array()) return TextReply("Fehler: Liste erwartet", 400);
        (*project)["smo"][list] = body[list];
      }
      SaveProjects();
      return TextReply("ok");
    }
  } catch (const json::exception& e) {
    return TextReply(std::string("Fehler: ") + e.what(), 400);
  }
  return TextReply("Fehler: unbekannter Steuerbefehl", 404);
}

SimReply SimService::Handle(const SimRequest& request) {
  const Pairs query = ParseQuery(request.Query);
  const std::string& path = request.Path;
  const bool get = request.Method == "GET";
  const bool post = request.Method == "POST";
  try {
    // Preview pages and downloads are matched before the script names.
    if (path == "/" && get) return PreviewIndex();
    if (path.rfind("/preview/", 0) == 0 && get) {
      // After "/preview/" the rest must be project/code, and anything without a slash is unknown.
      const std::string rest = path.substr(9);
      const size_t cut = rest.find('/');
      if (cut == std::string::npos) return TextReply("Fehler: unbekannte Seite", 404);
      return PreviewCompetition(rest.substr(0, cut), rest.substr(cut + 1));
    }
    if (path == "/download/Strelio.zip" && get) return Download("Strelio.zip");
    if (path == "/download/Strelio.zip.sig" && get) return Download("Strelio.zip.sig");
    if (path.rfind(kAdmin, 0) == 0) {
      // Strips "/ajax/"; a known script name with the wrong method falls through to the 404 at the
      // end.
      const std::string script = path.substr(6);
      if (script == "get_build.php" && get) return GetBuild();
      if (script == "get_projects2.php" && get) return GetProjects(query);
      if (script == "set_update.php" && post) return SetUpdate(request);
      if (script == "get_state.php" && get) return GetState(query);
      if (script == "get_settings.php" && get) return GetSettings(query);
      if (script == "set_settings.php" && post) return SetSettings(request);
      if (script == "upd_masterlist.php" && post) return UpdMasterlist(request);
      if (script == "get_version.php" && get) return GetVersion(query);
    } else {
      // SMO scripts sit at the root, without the admin prefix.
      const std::string script = path.substr(1);
      if (script == "get_smo_waiting.php" && get) return GetSmoWaiting(query);
      if (script == "get_smo_details.php" && get) return GetSmoList(query, "entries");
      if (script == "get_smo_classes.php" && get) return GetSmoList(query, "classes");
      if (script == "set_smo_execute.php" && get) return SetSmoExecute(query);
      if (script == "set_smo_database.php" && post) return SetSmoDatabase(request);
    }
  } catch (const std::exception& e) {
    // An exception from any handler becomes an error text with status 200 rather than a server
    // error.
    return Error(e.what());
  }
  return Error("unbekanntes Skript " + request.Method + " " + ToUtf8(path), 404);
}

SimReply SimService::GetBuild() {
  return TextReply(std::to_string(config_.Build));
}

SimReply SimService::GetProjects(const Pairs& query) {
  if (ValueOf(query, "user") != config_.User || ValueOf(query, "passwd") != config_.Password)
    return TextReply("<error>");
  std::lock_guard lock(mutex_);
  std::string reply;
  // The configured flags come first, one per line, then one CSV row per project with id, name and
  // the schedule marker.
  for (const std::string& flag : config_.Flags) reply += flag + "\n";
  for (const json& project : projects_["projects"]) {
    // The schedule marker is empty while the service holds no competition of the project.
    const bool schedule = !project.value("uploads", json::object()).empty();
    reply += CsvQuote(project.value("id", std::string())) + "," +
             CsvQuote(project.value("name", std::string())) + "," + CsvQuote(schedule ? "1" : "") + "\n";
  }
  return TextReply(reply);
}

SimReply SimService::SetUpdate(const SimRequest& request) {
  // The project and password fields are URL-decoded before use, unlike the other form fields.
  const std::string projectId = Field(request.Parts, "project", true);
  if (Field(request.Parts, "password", true) != config_.UploadPassword)
    return Error("Das Upload-Passwort ist falsch.");
  const FormPart* file = FindPart(request.Parts, "xml");
  if (file == nullptr || !file->IsFile) return Error("Keine Daten empfangen.");
  std::lock_guard lock(mutex_);
  json* project = FindProject(projectId);
  if (project == nullptr) return Error("Unbekanntes Projekt.");

  // Everything is checked before the first byte is stored.
  struct Accepted {
    std::string Code;
    std::string Xml;
    ResultsSummary Summary;
  };
  std::vector<Accepted> accepted;
  // Entries not ending in .xml are skipped, and one unreadable XML entry rejects the whole upload
  // before anything is written.
  for (ZipEntry& entry : UnpackZip(file->Value)) {
    if (!EndsWithNoCase(entry.Name, ".xml")) continue;
    const std::optional<ResultsSummary> summary = ReadResultsSummary(entry.Data);
    if (!summary) return Error("Die XML-Daten sind nicht lesbar.");
    // The competition code comes from the document, else from the archive's name "CODE-STAMP.zip".
    std::string code = summary->Clabb;
    if (code.empty()) {
      const std::string archive = BaseName(file->FileName);
      // The code is the name before the last hyphen, so "12_1-77.zip" gives "12_1"; without a
      // hyphen it is empty and must still pass IsSafeName.
      code = archive.substr(0, archive.rfind('-') == std::string::npos ? 0 : archive.rfind('-'));
    }
    if (!IsSafeName(code))
      return Error(
          "Ung\xC3\xBCltiger Pr\xC3\xBC"
          "fungsname \"" +
          ToUtf8(code) + "\".");
    accepted.push_back({code, std::move(entry.Data), *summary});
  }
  if (accepted.empty()) return Error("Das Archiv enth\xC3\xA4lt keine XML-Datei.");

  const std::string scoring = Field(request.Parts, "default", true);
  for (const Accepted& item : accepted) {
    // A competition closed in its web settings ignores further uploads.
    if ((*project)["settings"].value(item.Code, json::object()).value("finished", std::string()) == "1")
      continue;
    // Each accepted document replaces the stored XML of its competition, and each state key of its
    // code gets the letter from StateLetterOf; the upload record is replaced, not merged.
    WriteFileAtomic(ProjectFolder(projectId) / "results" / (item.Code + ".xml"), item.Xml);
    for (const std::string& key : StateKeysOf(item.Code))
      (*project)["states"][key] = StateLetterOf(item.Summary);
    (*project)["uploads"][item.Code] = {{"time", Now()},
                                        {"default", ToUtf8(scoring)},
                                        {"name", ToUtf8(item.Summary.Name)},
                                        {"archive", ToUtf8(BaseName(file->FileName))}};
  }
  // Finished competitions are skipped silently, so the reply is "ok" even when nothing was stored;
  // projects.json is saved once for all documents.
  SaveProjects();
  return TextReply("ok");
}

SimReply SimService::GetState(const Pairs& query) {
  std::lock_guard lock(mutex_);
  const json* project = FindProject(ValueOf(query, "project"));
  // An unknown project and a project without states both give "[]"; otherwise the states object
  // maps each key to its letter.
  if (project == nullptr || project->value("states", json::object()).empty()) return TextReply("[]");
  return JsonReply(project->at("states"));
}

SimReply SimService::GetSettings(const Pairs& query) {
  if (ValueOf(query, "user") != config_.User) return TextReply("<error>");
  // The settings key is class plus "_" plus abt when abt is given, so class 12 with abt 2 gives
  // "12_2".
  std::string code = ValueOf(query, "class");
  if (!ValueOf(query, "abt").empty()) code += "_" + ValueOf(query, "abt");
  if (!IsSafeName(code)) return TextReply("<error>");
  std::lock_guard lock(mutex_);
  const json* project = FindProject(ValueOf(query, "database"));
  if (project == nullptr) return TextReply("<error>");
  // Stored values fill in over the defaults: empty document names and settings, EUR when no
  // currency is stored, starttime 0 and flags "0".
  const json stored = project->value("settings", json::object()).value(code, json::object());
  json reply = json::object();
  for (const DocumentSlot& slot : kSlots) reply[slot.Key] = stored.value(slot.Key, std::string());
  for (const char* key : kSettingKeys) reply[key] = stored.value(key, std::string());
  if (reply["currency"] == "") reply["currency"] = "EUR";
  reply["starttime"] = stored.value("starttime", 0LL);
  for (const char* key : kFlagKeys) reply[key] = stored.value(key, std::string("0"));
  return JsonReply(reply);
}

SimReply SimService::SetSettings(const SimRequest& request) {
  const auto& parts = request.Parts;
  if (Field(parts, "user", false) != config_.User || Field(parts, "passwd", false) != config_.Password)
    return Error("Benutzername oder Passwort falsch.");
  std::string code = Field(parts, "class", false);
  if (!Field(parts, "abt", false).empty()) code += "_" + Field(parts, "abt", false);
  if (!IsSafeName(code))
    return Error(
        "Ung\xC3\xBCltiger Pr\xC3\xBC"
        "fungsname.");
  std::lock_guard lock(mutex_);
  const std::string projectId = Field(parts, "database", false);
  json* project = FindProject(projectId);
  if (project == nullptr) return Error("Unbekanntes Projekt.");

  // Checked first, stored after: a bad field leaves the settings as they were.
  json settings = project->value("settings", json::object()).value(code, json::object());
  // Only fields present in the request change the copy, and absent ones keep their stored value.
  for (const char* key : kSettingKeys)
    if (FindPart(parts, key) != nullptr) settings[key] = ToUtf8(Field(parts, key, false));
  for (const char* key : kFlagKeys) {
    if (FindPart(parts, key) == nullptr) continue;
    const std::string value = Field(parts, key, false);
    // Any flag other than "0" or "1" returns before the copy is stored.
    if (value != "0" && value != "1")
      return Error(std::string("Ung\xC3\xBCltiger Wert f\xC3\xBCr ") + key + ".");
    settings[key] = value;
  }
  if (FindPart(parts, "starttime") != nullptr) {
    long long start = 0;
    // starttime must parse as an integer and is stored as a number, as GetSettings returns it.
    if (!ParseInteger(Field(parts, "starttime", false), start)) return Error("Ung\xC3\xBCltige Startzeit.");
    settings["starttime"] = start;
  }
  std::vector<ZipEntry> documents;
  // The optional pdf part is an archive, and its entries are written to the competition's
  // documents folder below.
  if (const FormPart* pdf = FindPart(parts, "pdf"); pdf != nullptr && pdf->IsFile)
    documents = UnpackZip(pdf->Value);
  for (const DocumentSlot& slot : kSlots) {
    // Clearing runs before the new name is set, so a request with both keeps the new name.
    if (FindPart(parts, slot.ClearField) != nullptr && Field(parts, slot.ClearField, false) == "1")
      settings[slot.Key] = "";
    if (FindPart(parts, slot.NewField) != nullptr) {
      const std::string name = Field(parts, slot.NewField, false);
      // A new document name must pass IsSafeFileName; only the name is stored here, while the file
      // itself comes from the pdf archive.
      if (!IsSafeFileName(name)) return Error("Ung\xC3\xBCltiger Dateiname.");
      settings[slot.Key] = ToUtf8(name);
    }
  }
  const fs::path folder = ProjectFolder(projectId) / "documents" / code;
  // The documents are written before the settings, then the settings of the code are replaced by
  // the updated copy.
  for (const ZipEntry& document : documents) WriteFileAtomic(folder / ToUtf8(document.Name), document.Data);
  (*project)["settings"][code] = settings;
  SaveProjects();
  return TextReply("ok");
}

SimReply SimService::UpdMasterlist(const SimRequest& request) {
  // Uses the same URL-decoded project field and upload password check as set_update.php.
  const std::string projectId = Field(request.Parts, "project", true);
  if (Field(request.Parts, "password", true) != config_.UploadPassword)
    return Error("Das Upload-Passwort ist falsch.");
  return StoreJsonPart(request, projectId, "masterlist.json");
}

SimReply SimService::GetVersion(const Pairs& query) {
  long long build = -1;
  ParseInteger(ValueOf(query, "build"), build);
  std::string notes;
  try {
    // A missing notes file gives an empty reply rather than an error.
    notes = ReadFile(data_ / "release_notes.txt");
  } catch (const std::exception&) {
  }
  // Only the notes of builds newer than the asking one.
  std::string reply;
  std::istringstream lines(notes);
  // Lines read version|group|text and only the group is compared: with build 1 the line "x|2|text"
  // is sent, with build 2 it is not.
  for (std::string line; std::getline(lines, line);) {
    // Strips the carriage return of notes saved with Windows line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find('|');
    const size_t second = first == std::string::npos ? first : line.find('|', first + 1);
    long long group = 0;
    // Lines without two separators or with a non-integer group are skipped.
    if (second == std::string::npos || !ParseInteger(line.substr(first + 1, second - first - 1), group))
      continue;
    if (group > build) reply += line + "\n";
  }
  SimReply result;
  result.Body = reply;
  // Sent as UTF-8, without the Windows-1252 conversion of TextReply.
  result.ContentType = "text/plain; charset=utf-8";
  return result;
}

SimReply SimService::Download(const char* name) {
  // Only the two fixed names from Handle reach this function, so no request text enters the path.
  const fs::path file = data_ / "download" / name;
  if (!fs::is_regular_file(file)) return Error("Keine Version zum Herunterladen.", 404);
  SimReply reply;
  reply.Body = ReadFile(file);
  reply.ContentType = "application/zip";
  return reply;
}

SimReply SimService::GetSmoWaiting(const Pairs& query) {
  std::lock_guard lock(mutex_);
  const json* project = FindProject(ValueOf(query, "db"));
  // An unknown project gives "-1"; otherwise the reply is the number of entries still waiting.
  if (project == nullptr) return TextReply("-1");
  return TextReply(
      std::to_string(project->value("smo", json::object()).value("entries", json::array()).size()));
}

SimReply SimService::GetSmoList(const Pairs& query, const char* list) {
  std::lock_guard lock(mutex_);
  const json* project = FindProject(ValueOf(query, "db"));
  // An unknown project gives an empty JSON array, the same as an empty list.
  if (project == nullptr) return JsonReply(json::array());
  return JsonReply(project->value("smo", json::object()).value(list, json::array()));
}

SimReply SimService::SetSmoExecute(const Pairs& query) {
  // The token is compared as sent, without URL decoding.
  if (ValueOf(query, "hash") != config_.AccessToken) return Error("Zugriff verweigert.");
  const std::string applied = ValueOf(query, "applied");
  if (applied != "Y" && applied != "N") return Error("Ung\xC3\xBCltiger Wert f\xC3\xBCr applied.");
  std::lock_guard lock(mutex_);
  json* project = FindProject(ValueOf(query, "db"));
  if (project == nullptr) return Error("Unbekanntes Projekt.");
  json& entries = (*project)["smo"]["entries"];
  if (!entries.is_array()) entries = json::array();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // Entry values are compared as text: strings as they are, null or missing as empty, and
    // numbers in their JSON form, so a stored 3 matches "3".
    const auto text = [&](const char* key) {
      const json& value = it->value(key, json());
      return value.is_string() ? value.get<std::string>() : value.is_null() ? std::string() : value.dump();
    };
    // The query values are converted to UTF-8 to match the stored JSON strings.
    if (text("class") == ToUtf8(ValueOf(query, "class")) &&
        text("division") == ToUtf8(ValueOf(query, "division")) &&
        text("id_rider") == ToUtf8(ValueOf(query, "id_rider")) &&
        text("cnr") == ToUtf8(ValueOf(query, "cnr")) && text("state") == ToUtf8(ValueOf(query, "state"))) {
      // The first matching entry is copied into applied with the answer and time and then removed;
      // returning right after the erase keeps the loop from using the spent iterator.
      json done = *it;
      done["applied"] = applied;
      done["applied_time"] = Now();
      (*project)["applied"].push_back(done);
      entries.erase(it);
      SaveProjects();
      return TextReply("ok");
    }
  }
  // No match gives an error, and so does a repeat of a request that was already applied and
  // removed.
  return Error("Anfrage nicht gefunden.");
}

SimReply SimService::SetSmoDatabase(const SimRequest& request) {
  const std::string projectId = Field(request.Parts, "project", true);
  // The hash is compared without URL decoding, while the project field is decoded.
  if (Field(request.Parts, "hash", false) != config_.AccessToken) return Error("Zugriff verweigert.");
  return StoreJsonPart(request, projectId, "entries_database.json");
}

// Keeps the first JSON entry of the uploaded archive "json" under the project's folder.
SimReply SimService::StoreJsonPart(const SimRequest& request, const std::string& projectId,
                                   const std::string& fileName) {
  const FormPart* file = FindPart(request.Parts, "json");
  if (file == nullptr || !file->IsFile) return Error("Keine Daten empfangen.");
  std::lock_guard lock(mutex_);
  if (FindProject(projectId) == nullptr) return Error("Unbekanntes Projekt.");
  // Only the first entry ending in .json is stored, replacing any earlier file, and the rest of
  // the archive is ignored.
  for (const ZipEntry& entry : UnpackZip(file->Value)) {
    if (!EndsWithNoCase(entry.Name, ".json")) continue;
    WriteFileAtomic(ProjectFolder(projectId) / fileName, entry.Data);
    return TextReply("ok");
  }
  return Error("Das Archiv enth\xC3\xA4lt keine JSON-Datei.");
}

SimReply SimService::PreviewIndex() {
  // The whole page is built under the lock, so it shows one consistent view of projects_.
  std::lock_guard lock(mutex_);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta "
      "charset=\"utf-8\"><title>velkaro-sim</title></head><body>\n"
      "<h1>velkaro-sim</h1>\n";
  for (const json& project : projects_["projects"]) {
    const std::string id = project.value("id", std::string());
    html +=
        "<h2>" + HtmlEscape(project.value("name", std::string())) + " (" + HtmlEscape(id) + ")</h2>\n<ul>\n";
    try {
      // A missing or unreadable master list file leaves the line out, and so does a file that is
      // not a master list.
      if (const auto masterList = MasterListSummary(ReadFile(ProjectFolder(id) / "masterlist.json")))
        html += "<li>" + HtmlEscape(*masterList) + "</li>\n";
    } catch (const std::exception&) {
      // No master list yet.
    }
    const json uploads = project.value("uploads", json::object());
    if (uploads.empty()) html += "<li>Noch keine Pr&uuml;fung hochgeladen.</li>\n";
    for (const auto& [code, upload] : uploads.items()) {
      std::string state;
      // The state shown is the first non-empty one among the code's keys, with the number key
      // checked before the phase key.
      for (const std::string& key : StateKeysOf(code))
        if (state.empty()) state = project.value("states", json::object()).value(key, std::string());
      html += "<li><a href=\"/preview/" + HtmlEscape(id) + "/" + HtmlEscape(code) + "\">" + HtmlEscape(code) +
              "</a> " + HtmlEscape(upload.value("name", std::string())) + " [" + HtmlEscape(state) +
              "]</li>\n";
    }
    html += SettingsListItems(project.value("settings", json::object()));
    html += "</ul>\n";
  }
  SimReply reply;
  reply.Body = html + "</body></html>\n";
  reply.ContentType = "text/html; charset=utf-8";
  return reply;
}

SimReply SimService::PreviewCompetition(const std::string& projectId, const std::string& code) {
  // Both names go into a file path, so each must pass IsSafeName before anything is looked up.
  if (!IsSafeName(projectId) || !IsSafeName(code)) return TextReply("Fehler: unbekannte Seite", 404);
  std::string name;
  {
    // The lock is held only to read the project's name, and the file is read and rendered without
    // it.
    std::lock_guard lock(mutex_);
    const json* project = FindProject(projectId);
    if (project == nullptr) return TextReply("Fehler: unbekanntes Projekt", 404);
    name = project->value("name", std::string());
  }
  const fs::path file = ProjectFolder(projectId) / "results" / (code + ".xml");
  if (!fs::is_regular_file(file))
    return TextReply(
        "Fehler: keine Daten zu dieser Pr\xC3\xBC"
        "fung",
        404);
  SimReply reply;
  // Unreadable XML still gives a page with a notice, built by RenderCompetitionPage.
  reply.Body = RenderCompetitionPage(ReadFile(file), name);
  reply.ContentType = "text/html; charset=utf-8";
  return reply;
}

}  // namespace service_sim
