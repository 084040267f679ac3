/*
 * Shows the workers' progress as a redrawn board, plain lines or JSON lines. Workers call Update,
 * which stores the status by port under the mutex and hands the new and the previous status to the
 * view's Show; UpdateRecords does the same for the state of the store, but only on a change. The
 * views decide from that pair what is worth printing. Show and ShowRecords run with the mutex
 * held, so they must not take it again.
 */
#include "station/StatusView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "logging/JsonSchemaVersion.h"
#include "station/RunReport.h"

namespace pst::station {
namespace {

// At most `width` characters of the line (UTF-8 sequences kept whole).
std::string Fitted(const std::string& line, size_t width) {
    size_t characters = 0;
    for (size_t at = 0; at < line.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. With width 3,
        // "añbc" is cut where the c starts, at byte 4, and gives "añb".
        if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
        if (characters++ == width) return line.substr(0, at);
    }
    return line;
}

// The totals, then the records' state when it needs telling, then one line per port, redrawn
// in place; no line wider than the screen, so that none wraps and shifts the board.
class TerminalBoard : public StatusView {
public:
    TerminalBoard(std::ostream& out, std::function<size_t()> width)
        : StatusView(out), m_width(std::move(width)), m_start(std::chrono::steady_clock::now()) {}

    void Tick() override {
        std::lock_guard lock(m_mutex);
        const size_t width = m_width();
        const auto seconds = Elapsed();
        // Tick comes more often than the clock changes, so it draws only for a new second or a new
        // width. Draw takes no lock itself, which is why Tick does.
        if (width == m_drawnWidth && seconds == m_drawnSeconds) return;
        Draw();
    }

protected:
    void Show(const WorkerStatus& status, const WorkerStatus* before) override {
        // An end is counted once: the same status sent again for the port adds nothing. A
        // cancelled run raises only the done count, so done can exceed ok and failed together.
        if (status.step == "end" && !status.result.empty() && !(before && *before == status)) {
            ++m_done;
            if (status.result == "ok") ++m_ok;
            if (status.result == "failed") ++m_failed;
        }
        Draw();
    }
    void ShowRecords() override { Draw(); }

private:
    long Elapsed() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::steady_clock::now() - m_start)
                                     .count());
    }
    std::string Totals(long seconds) const {
        char elapsed[32];
        // 3725 seconds give 01:02:05. From 100 hours on, the first field grows wider.
        std::snprintf(elapsed, sizeof elapsed, "%02ld:%02ld:%02ld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        return std::string(elapsed) + "  done " + std::to_string(m_done) + "  ok " +
               std::to_string(m_ok) + "  failed " + std::to_string(m_failed) +
               "  waiting for the server " + std::to_string(m_records.waiting);
    }
    void Draw() {
        // A column is kept free: a line that fills the last one wraps on some terminals.
        const size_t width = m_width();
        // 80 columns leave room for 79. The test also keeps a width of 0 from wrapping round to a
        // huge size_t.
        const size_t room = width > 1 ? width - 1 : 1;
        std::vector<std::string> lines;
        // Kept for Tick, which compares against what was last drawn.
        m_drawnSeconds = Elapsed();
        lines.push_back(Totals(m_drawnSeconds));
        if (const std::string records = RecordsLine(m_records); !records.empty())
            lines.push_back(records);
        // The map keeps the ports sorted, so a new port can push later ones down a line; the whole
        // board is rewritten each time and stays right.
        for (const auto& [port, status] : m_last) lines.push_back(StatusLine(status));
        // After a resize the old lines may have wrapped: clear from the board's top down.
        if (m_drawn) m_out << "\x1b[" << m_drawn << "A\r";
        // Without a resize this is not needed: each line is written over the old one and its
        // remainder erased.
        if (width != m_drawnWidth && m_drawn) m_out << "\x1b[J";
        for (const auto& line : lines) m_out << "\r" << Fitted(line, room) << "\x1b[K\n";
        // When the board shrinks, say from 5 lines to 4 because the records line went away, the
        // fifth is blanked. The cursor then still ends 5 lines below the top.
        for (size_t extra = lines.size(); extra < m_drawn; ++extra) m_out << "\r\x1b[K\n";
        // Never shrinks, so that the next draw moves up by exactly the lines this one passed.
        m_drawn = std::max(lines.size(), m_drawn);
        m_drawnWidth = width;
        m_out.flush();
    }

    std::function<size_t()> m_width;
    std::chrono::steady_clock::time_point m_start;
    size_t m_drawn = 0;
    size_t m_drawnWidth = 0;
    // No elapsed time equals -1, so the first Tick draws.
    long m_drawnSeconds = -1;
    int m_done = 0, m_ok = 0, m_failed = 0;
};

// A line for each change of step and each end; the download's progress every quarter.
class PlainLines : public StatusView {
public:
    explicit PlainLines(std::ostream& out) : StatusView(out) {}

protected:
    void Show(const WorkerStatus& status, const WorkerStatus* before) override {
        // A changed text, code or byte count alone prints nothing.
        const bool sameStep = before && before->step == status.step && before->esn == status.esn &&
                              before->result == status.result;
        // Whole division finds the quarter: 24 to 25 goes from 0 to 1 and prints, 26 to 49 stays
        // in 1 and does not. An earlier -1 also divides to 0, so a first percent below 25 is
        // silent.
        if (sameStep && (status.percent < 0 || status.percent / 25 == before->percent / 25)) return;
        m_out << StatusLine(status) << std::endl;
    }
    void ShowRecords() override {
        const std::string line = RecordsLine(m_records);
        // Called only on a change, so an empty line means that an earlier trouble is over.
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
        // A result comes before any percent the status still carries. Otherwise the first status
        // of a step is a "state" even with a percent, and later ones with a percent are
        // "progress".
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
        // One object without line breaks, flushed at once so that a program reading the stream
        // need not wait.
        m_out << line.dump() << std::endl;
    }
    // "records": whether runs can be stored (and why not), and how many wait for the server.
    void ShowRecords() override {
        // Runs waiting for a server do not make "stored" false; only a problem does.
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
    // Copied before the entry is overwritten. The map must hold the new status when Show runs,
    // since the board draws from it; the pointer to the old one is good only during the call.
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

// Both parts can appear: the problem "disk full" with 2 waiting ends in "disk full; 2 runs waiting
// for the server".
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

// Eight dashes stand in for an unknown ESN and keep the columns in line. A result replaces the
// percent, and a code of 0 is not shown: "end: failed (code 7)" and then the text, if there is
// one.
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

std::unique_ptr<StatusView> MakeStatusView(ViewKind kind, std::ostream& out,
                                           std::function<size_t()> width) {
    switch (kind) {
        case ViewKind::kTerminal:
            return std::make_unique<TerminalBoard>(out, std::move(width));
        case ViewKind::kJsonLines:
            return std::make_unique<JsonLines>(out);
        // kPlain arrives here; like the JSON view it has no use for the width.
        default:
            return std::make_unique<PlainLines>(out);
    }
}

}  // namespace pst::station
