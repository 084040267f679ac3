#include "station/RunReport.h"

#include <optional>
#include <regex>
#include <sstream>

#include "servpara/TransferCodes.h"

namespace pst::station {
namespace {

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
        nlohmann::json entry = {{"name", step.name}, {"result", step.result}, {"text", step.text}};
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
    object["code"] = code;
}

std::string RunsCsv(const std::vector<RunRecord>& runs) {
    std::ostringstream out;
    out << "esn,port,job,result,code,started,ended,station,job_hash,version_before,"
           "version_after,text\n";
    for (const auto& r : runs)
        out << CsvField(r.esn) << ',' << CsvField(r.port) << ',' << CsvField(r.job) << ','
            << r.result << ',' << r.code << ',' << r.started << ',' << r.ended << ','
            << CsvField(r.station) << ',' << r.jobHash << ',' << CsvField(r.versionBefore) << ','
            << CsvField(r.versionAfter) << ',' << CsvField(r.text) << '\n';
    return out.str();
}

std::string RunsTable(const std::vector<RunRecord>& runs) {
    std::ostringstream out;
    for (const auto& r : runs) {
        out << r.started << "  " << (r.esn.empty() ? std::string("--------") : r.esn) << "  "
            << r.result << "  " << r.job << "  " << r.port;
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
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2})?Z?)?)");
    if (!std::regex_match(text, form)) return std::nullopt;
    return text;
}

}  // namespace pst::station
