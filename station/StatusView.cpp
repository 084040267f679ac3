#include "station/StatusView.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "logging/JsonSchemaVersion.h"
#include "station/RunReport.h"

namespace pst::station {
namespace {

// One line per port, redrawn in place.
class TerminalBoard : public StatusView {
public:
    explicit TerminalBoard(std::ostream& out) : StatusView(out) {}

protected:
    void Show(const WorkerStatus&, const WorkerStatus*) override { Draw(); }
    void ShowRecords() override { Draw(); }

    void Draw() {
        if (m_drawn) m_out << "\x1b[" << m_drawn << "A";
        size_t lines = 0;
        if (const std::string records = RecordsLine(m_records); !records.empty()) {
            m_out << "\r" << records << "\x1b[K\n";
            ++lines;
        }
        for (const auto& [port, status] : m_last) m_out << "\r" << StatusLine(status) << "\x1b[K\n";
        lines += m_last.size();
        // A line the board no longer needs is cleared.
        for (size_t extra = lines; extra < m_drawn; ++extra) m_out << "\r\x1b[K\n";
        m_drawn = std::max(lines, m_drawn);
        m_out.flush();
    }

private:
    size_t m_drawn = 0;
};

// A line for each change of step and each end; the download's progress every quarter.
class PlainLines : public StatusView {
public:
    explicit PlainLines(std::ostream& out) : StatusView(out) {}

protected:
    void Show(const WorkerStatus& status, const WorkerStatus* before) override {
        const bool sameStep = before && before->step == status.step && before->esn == status.esn &&
                              before->result == status.result;
        if (sameStep && (status.percent < 0 || status.percent / 25 == before->percent / 25)) return;
        m_out << StatusLine(status) << std::endl;
    }
    void ShowRecords() override {
        const std::string line = RecordsLine(m_records);
        m_out << (line.empty() ? std::string("records: stored again") : line) << std::endl;
    }
};

// An object a line: "state" for a step, "progress" for the download, "result" for an end.
class JsonLines : public StatusView {
public:
    explicit JsonLines(std::ostream& out) : StatusView(out) {}

protected:
    void Show(const WorkerStatus& status, const WorkerStatus* before) override {
        nlohmann::json line = {{"port", status.port},
                               {"esn", status.esn},
                               {"step", status.step},
                               {"schema", kJsonSchemaVersion}};
        if (!status.result.empty()) {
            line["type"] = "result";
            line["result"] = status.result;
            PutCode(line, status.code);
            line["text"] = status.text;
        } else if (before && before->step == status.step && status.percent >= 0) {
            // A line a percent, in the bytes the download counts.
            if (status.percent == before->percent) return;
            line["type"] = "progress";
            line["done"] = status.done;
            line["total"] = status.total;
            line["unit"] = "bytes";
        } else {
            line["type"] = "state";
        }
        m_out << line.dump() << std::endl;
    }
    // "records": whether runs can be stored (and why not), and how many wait for the server.
    void ShowRecords() override {
        m_out << nlohmann::json{{"type", "records"},
                                {"schema", kJsonSchemaVersion},
                                {"stored", m_records.problem.empty()},
                                {"waiting", m_records.waiting},
                                {"text", RecordsLine(m_records)}}
                     .dump()
              << std::endl;
    }
};

}  // namespace

void StatusView::Update(const WorkerStatus& status) {
    std::lock_guard lock(m_mutex);
    const auto found = m_last.find(status.port);
    const std::optional<WorkerStatus> before =
        found == m_last.end() ? std::nullopt : std::optional<WorkerStatus>(found->second);
    m_last[status.port] = status;
    Show(status, before ? &*before : nullptr);
}

void StatusView::UpdateRecords(const RecordsStatus& records) {
    std::lock_guard lock(m_mutex);
    if (records == m_records) return;
    m_records = records;
    ShowRecords();
}

std::string RecordsLine(const RecordsStatus& records) {
    std::string line;
    if (!records.problem.empty())
        line = "records cannot be stored, no terminal is taken until they can: " + records.problem;
    if (records.waiting)
        line +=
            (line.empty() ? "" : "; ") + std::to_string(records.waiting) +
            (records.waiting == 1 ? " run waiting for the server" : " runs waiting for the server");
    return line;
}

std::string StatusLine(const WorkerStatus& s) {
    std::string line =
        s.port + "  " + (s.esn.empty() ? std::string("--------") : s.esn) + "  " + s.step;
    if (s.percent >= 0 && s.result.empty()) line += " " + std::to_string(s.percent) + "%";
    if (!s.result.empty()) {
        line += ": " + s.result;
        if (s.code) line += " (code " + std::to_string(s.code) + ")";
        if (!s.text.empty()) line += " " + s.text;
    }
    return line;
}

std::unique_ptr<StatusView> MakeStatusView(ViewKind kind, std::ostream& out) {
    switch (kind) {
        case ViewKind::kTerminal:
            return std::make_unique<TerminalBoard>(out);
        case ViewKind::kJsonLines:
            return std::make_unique<JsonLines>(out);
        default:
            return std::make_unique<PlainLines>(out);
    }
}

}  // namespace pst::station
