/*
 * Renders run records for reports as JSON, CSV or plain text. Summarise is the shared base of both
 * summaries: SummaryJson and SummaryTable each call it once by job and once by station, so their
 * figures agree. SinceValue checks the text a report filters by. Nothing here keeps state between
 * calls apart from one constant pattern.
 */
#include "station/RunReport.h"

#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "servpara/TransferCodes.h"

namespace pst::station {
namespace {

// Text without a comma, quote or line break passes unchanged. Otherwise it is wrapped in quotes
// and inner quotes are doubled: a"b,c becomes "a""b,c".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

nlohmann::json RunJson(const RunRecord& run) {
    nlohmann::json steps = nlohmann::json::array();
    for (const auto& step : run.steps) {
        nlohmann::json entry = {{"name", step.name},
                                {"result", step.result},
                                {"text", step.text},
                                {"started", step.started},
                                {"ended", step.ended}};
        PutCode(entry, step.code);
        steps.push_back(std::move(entry));
    }
    nlohmann::json entry = {{"id", run.id},
                            {"station", run.station},
                            {"job", run.job},
                            {"job_hash", run.jobHash},
                            {"port", run.port},
                            {"esn", run.esn},
                            {"software_version_before", run.versionBefore},
                            {"software_version_after", run.versionAfter},
                            {"result", run.result},
                            {"text", run.text},
                            {"started", run.started},
                            {"ended", run.ended},
                            {"operator", run.operatorId},
                            {"steps", steps}};
    PutCode(entry, run.code);
    return entry;
}

void PutCode(nlohmann::json& object, int64_t code) {
    // A terminal's result code rides in the upper bits of a transfer's code: told apart.
    if (code > 0 && CarriesResultCode(static_cast<uint32_t>(code))) {
        object["code"] = kTextResultCodeFormat;
        object["result_code"] = ResultOf(static_cast<uint32_t>(code));
        return;
    }
    // Zero, negative and plain codes stand as they are, without result_code, so a reader can tell
    // the two cases by that key.
    object["code"] = code;
}

std::string RunsCsv(const std::vector<RunRecord>& runs) {
    std::ostringstream out;
    out << "esn,port,job,result,code,started,ended,station,job_hash,version_before,"
           "version_after,text,operator,steps\n";
    for (const auto& r : runs) {
        // Each step as name=result, with its code when it has one, in order.
        std::string steps;
        // A failed verify after a good download reads download=ok;verify=failed(25090). The code
        // is the raw number, not split as PutCode does.
        for (const auto& step : r.steps)
            steps += (steps.empty() ? "" : ";") + step.name + "=" + step.result +
                     (step.code ? "(" + std::to_string(step.code) + ")" : "");
        out << CsvField(r.esn) << ',' << CsvField(r.port) << ',' << CsvField(r.job) << ','
            << r.result << ',' << r.code << ',' << r.started << ',' << r.ended << ','
            << CsvField(r.station) << ',' << r.jobHash << ',' << CsvField(r.versionBefore) << ','
            << CsvField(r.versionAfter) << ',' << CsvField(r.text) << ',' << CsvField(r.operatorId)
            << ',' << CsvField(steps) << '\n';
    }
    return out.str();
}

std::vector<RunTally> Summarise(const std::vector<RunRecord>& runs, bool byStation) {
    std::map<std::string, RunTally> tallies;
    for (const auto& run : runs) {
        // The first run of a name creates a zeroed tally, and the map's order leaves the list
        // sorted by name.
        RunTally& tally = tallies[byStation ? run.station : run.job];
        tally.name = byStation ? run.station : run.job;
        // Every run counts here, but one still running falls in none of the four groups below:
        // three ok and one running give runs 4, ok 3 and a yield of 0.75.
        ++tally.runs;
        if (run.result == kResultOk) ++tally.ok;
        if (run.result == kResultFailed) ++tally.failed;
        if (run.result == kResultCancelled) ++tally.cancelled;
        if (run.result == kResultInterrupted) ++tally.interrupted;
    }
    std::vector<RunTally> list;
    for (auto& [name, tally] : tallies) list.push_back(tally);
    return list;
}

nlohmann::json SummaryJson(const std::vector<RunRecord>& runs) {
    // The yield stays a fraction here, while SummaryTable prints it as per cent.
    const auto tallies = [](const std::vector<RunTally>& list) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& t : list)
            array.push_back({{"name", t.name},
                             {"runs", t.runs},
                             {"ok", t.ok},
                             {"failed", t.failed},
                             {"cancelled", t.cancelled},
                             {"interrupted", t.interrupted},
                             {"yield", t.Yield()}});
        return array;
    };
    return {{"jobs", tallies(Summarise(runs, false))},
            {"stations", tallies(Summarise(runs, true))}};
}

std::string SummaryTable(const std::vector<RunRecord>& runs) {
    std::ostringstream out;
    // Jobs first, then stations; a run counts once in either table.
    for (const bool byStation : {false, true}) {
        out << (byStation ? "station" : "job")
            << ": runs, ok, failed, cancelled, interrupted, yield\n";
        for (const auto& t : Summarise(runs, byStation)) {
            char yield[16];
            // Two ok out of three runs give 66.7%.
            std::snprintf(yield, sizeof yield, "%.1f%%", t.Yield() * 100);
            out << "  " << t.name << ": " << t.runs << ", " << t.ok << ", " << t.failed << ", "
                << t.cancelled << ", " << t.interrupted << ", " << yield << "\n";
        }
    }
    return out.str();
}

std::string RunsTable(const std::vector<RunRecord>& runs) {
    std::ostringstream out;
    for (const auto& r : runs) {
        // Eight dashes fill the place of the 8 hex digits, so the columns after it keep their
        // position.
        out << r.started << "  " << (r.esn.empty() ? std::string("--------") : r.esn) << "  "
            << r.result << "  " << r.job << "  " << r.port;
        // The run's text appears only together with a code other than 0.
        if (r.code) out << "  code " << r.code << ": " << r.text;
        out << "\n";
        for (const auto& step : r.steps)
            if (step.result != kResultOk)
                out << "    " << step.name << ": " << step.result
                    << (step.code ? " (code " + std::to_string(step.code) + ")" : "")
                    << (step.text.empty() ? "" : " " + step.text) << "\n";
    }
    return out.str();
}

std::optional<std::string> SinceValue(const std::string& text) {
    // Built once, on first use. regex_match wants the whole text to fit, so trailing characters
    // fail; the form is checked, not the calendar.
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2})?Z?)?)");
    if (!std::regex_match(text, form)) return std::nullopt;
    // The select compares this with started as text: 2026-01-31 sorts before 2026-01-31T00:00:00Z,
    // so a date alone takes in that whole day.
    return text;
}

}  // namespace pst::station
