/*
 * Answers one waiting online request: a decline asks the operator first and reports "N", while an
 * accept goes to one of four apply functions chosen by start or withdrawal and by driving or
 * riding. Both kinds of report go through SendReport, which builds the URL with ExecuteUrl and
 * issues one blocking GET through a new client from the context's factory.
 */
#include "entries/entry_answer.h"

#include "base/xc_core.h"
#include "entries/apply_driving.h"
#include "entries/apply_riding.h"

namespace entries {

namespace {

ServiceReport SendReport(const EntriesApplyContext& context, const std::string& applied,
                         const Tentry_record& entry) {
  // Any report that reaches this point counts as sent. `answered` stays false when the GET throws
  // an HttpError, so Accepted() is false and a transport failure can be told apart from a refusal.
  ServiceReport report;
  report.sent = true;
  service::HttpRequest request;
  request.url = ExecuteUrl(context, applied, entry);
  request.agent = service::UserAgent::Program;
  request.useProxy = true;
  request.timeoutMs = kReportTimeoutMs;
  try {
    report.reply = context.newClient()->Get(request);
    report.answered = true;
  } catch (const service::HttpError&) {
    // The service keeps the request waiting; it comes back with the next fetch.
  }
  return report;
}

}  // namespace

std::string ExecuteUrl(const EntriesApplyContext& context, const std::string& applied,
                       const Tentry_record& entry) {
  // Values from the entry are encoded with the flag true (plus for blank), while vnr and project
  // use false.
  auto encoded = [](const std::string& value) { return base::UrlEncode(value, true); };
  // Event number and project are encoded as in the other online-entries requests, so that neither can
  // add or cut a parameter.
  return "http://" + context.apiHost + "/" + kExecuteScript + "?vnr=" + base::UrlEncode(context.vnr, false) +
         "&db=" + base::UrlEncode(context.projectId, false) + "&applied=" + applied +
         "&state=" + encoded(entry.state) + "&hash=" + context.accessToken +
         "&class=" + encoded(entry.classNumber) + "&division=" + encoded(entry.division) +
         "&id_rider=" + encoded(entry.idRider) + "&cnr=" + encoded(entry.cnr);
}

ServiceReport DeclineEntry(const EntriesApplyContext& context, const Tentry_record& entry) {
  // A "no" from the operator returns a default report with `sent` false, so nothing goes out.
  if (!context.host->AskYesNo(kDeclineQuestion)) return {};
  return SendReport(context, "N", entry);
}

ServiceReport SendConfirmation(const EntriesApplyContext& context, const Tentry_record& entry) {
  return SendReport(context, "Y", entry);
}

ServiceReport AnswerRequest(const EntriesApplyContext& context, const Tentry_record& entry, bool accept) {
  if (!accept) return DeclineEntry(context, entry);
  // Each combination of start or withdrawal with driving or riding has its own apply function, and
  // its report is returned unchanged.
  if (IsStartEntry(entry)) {
    return IsDrivingRequest(entry) ? ApplyDrivingEntry(context, entry) : ApplyRidingEntry(context, entry);
  }
  return IsDrivingRequest(entry) ? ApplyDrivingWithdrawal(context, entry)
                                 : ApplyRidingWithdrawal(context, entry);
}

}  // namespace entries
