// Service parameters from the command line: parameter files to and from the terminal, the
// A-KEY, the PRL and the MRU table.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "CoreCode/ErrorText.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/SecretInput.h"
#include "cli/StreamFile.h"
#include "logging/Logger.h"
#include "logging/TempFile.h"
#include "logging/TextIds.h"
#include "servpara/HcpFileName.h"
#include "servpara/OthersTransfer.h"
#include "servpara/PageFileTransfer.h"
#include "servpara/ParamFileCheck.h"
#include "servpara/PrlFile.h"
#include "servpara/ServParaChoices.h"
#include "servpara/ServParaCodes.h"
#include "servpara/ServParaEncoding.h"
#include "servpara/SpcTransfer.h"
#include "servpara/TransferCodes.h"
#include "servpara/TransferOutcome.h"
#include "servpara/TransferProgress.h"
#include "servpara/TransferTrail.h"

namespace pst::cli {
namespace {

constexpr uint32_t kErrNotHcpFile = text_id::NOT_HCP_FILE;
constexpr std::string_view kServiceSection = "SERVICE_PARA";

// The exit status for a code a transfer raised, the same for every command: refused 5, no
// answer 4, the port 3.
int ExitForTransferCode(uint32_t code) {
    // Codes that carry a result are sorted out first, by the result inside them: no reply gives 4,
    // a failed send 3 and another result 5.
    if (CarriesResultCode(code)) {
        const int result = ResultOf(code);
        return result == kResultNoReply      ? kExitNoAnswer
               : result == kResultSendFailed ? kExitPortFailed
                                             : kExitRefused;
    }
    if (code == kErrSpcRejected || code == kErrSpcInvalid)  // the format was checked before
        return kExitRefused;
    if (code == kErrSpcNoAnswer || code == kErrSpcProbeNoAnswer) return kExitNoAnswer;
    // The base itself is outside the range and kErrorNvStatusUnknown inside it. A code in this
    // range counts as a refusal, like a rejected SPC.
    if (code > kErrorNvStatusBase && code <= kErrorNvStatusUnknown) return kExitRefused;
    return ExitCodeForError(static_cast<int>(code));
}

// Prints the words for a code a transfer raised and returns the exit status for it.
int ReportCode(uint32_t code, const std::string& context = {}, const std::string& after = {}) {
    // The format was checked before the terminal was asked: whichever action's code a refused
    // SPC comes with, a script gets the one code of a refused SPC.
    if (code == kErrSpcInvalid || code == kErrWindowSpcRejected) code = kErrSpcRejected;
    // The exit status is derived from the code after it was unified above, so the number printed
    // and the status agree.
    return Output::Error(ExitForTransferCode(code), code, context + TransferCodeText(code) + after);
}

// Ends a transfer at the next NV item once Ctrl-C was pressed, so that no item is cut.
class StopAtInterrupt : public TransferItemCounter {
public:
    static constexpr uint32_t kStopped = text_id::SEQUENCE_CANCELLED;

private:
    void OnItem(size_t, size_t) override {
        // The exception is a plain uint32_t, like the codes the transfers raise, so OnTerminal
        // catches both in one handler and tells them apart by value.
        if (Interrupted()) throw kStopped;
    }
};

// Tells what a step did, in the operation log and on standard output: the words, or under
// --json one result object with them and `fields`.
void Done(const std::string& text, nlohmann::json fields = nlohmann::json::object()) {
    // The log gets the words in both modes, so the operation log reads the same with and without
    // --json.
    Logger::Instance().LogText(text);
    if (Output::Json()) {
        fields["text"] = text;
        Output::Emit("result", std::move(fields));
    } else {
        std::cout << text << "\n";
    }
}

// Runs an action on the terminal under the device lock, once the SPC has the right form, the
// command's own checks of its input (an exit status, 0 when they pass) are done and the
// terminal answers. The action prints what it did.
// `partly` tells, after an action that stopped part-way at an NV item of those expected, what it
// left and the way back.
using PartlyDone = std::function<std::string(size_t item, size_t expected)>;
// The cheap checks come first: the form of the SPC, then the command's input, then the connection,
// so a bad file costs no contact with the terminal. spc is taken by reference because the actions
// use the same string and need the value read here. A failure the action reports itself does not
// show in the return value: callers keep it in a status of their own and return that when this
// gives 0.
int OnTerminal(const CommonOptions& common, std::string& spc,
               const std::function<int()>& checkInput,
               const std::function<void(MainControl&)>& action, const PartlyDone& partly = {}) {
    CliSession session(common);  // also loads the texts of the messages
    // Asked for only when the option did not give it. If nothing can be read, the empty string
    // goes on to the format check below.
    if (spc.empty()) spc = ReadSecret("MV215_SPC", "SPC: ").value_or("");
    if (const uint32_t error = SpcFormatError(spc)) {
        return Output::Error(kExitUsage, error, ErrorText(error));
    }
    if (const int rc = checkInput()) return rc;
    int state = TerminalStateMonitor::kNoAnswer;
    if (int rc = session.ConnectToMakersTerminal(
            state,
            "Its service parameters are not kept in the items and layouts this tool reads and "
            "writes, so nothing was read or written."))
        return rc;
    // A terminal in another state is refused here, before the action can send anything to it.
    if (state != TerminalStateMonitor::kApplication)
        return Output::Error(kExitRefused, 0,
                             std::string("the terminal runs its ") + StateName(state) +
                                 ": its parameters can be read and written only in its "
                                 "application. Bring it back with mv215pst-cli download --force.");
    MainControl& control = session.Control();
    // Held until this function returns, so the action and the error handling below run under one
    // lock.
    MainControlLock lock(control);
    // Only whether the query is answered matters; the body is not looked at.
    uint8_t status[diag::kStatusBodySize] = {};
    if (!control.DIAG_QueryStatus(status)) {
        return ReportError(control.GetLastError(), "the terminal does not answer: ");
    }
    session.LogEsn();
    // From here Ctrl-C stops between two NV items, never inside one.
    InstallInterruptHandler();
    StopAtInterrupt stopAtInterrupt;
    // Declared after the counter it is given, so it is destroyed before it.
    const TransferProgressScope watch(stopAtInterrupt);
    // The trail has to exist before the action starts, because the handler below asks it what was
    // written, whether the SPC failed and whether the terminal was sent offline.
    const TransferTrail trail;
    try {
        action(control);
    } catch (uint32_t code) {
        // What the terminal was left with: part of what was written, or only offline.
        // A refused or silent SPC before anything was written is told whole by the trail.
        const bool nothingWritten = trail.Written().empty();
        std::string left;
        // With nothing written the item is passed as 0, whatever item the transfer had reached
        // when it stopped, so the command's text can tell an untouched terminal from a
        // half-written one.
        if (partly && !(trail.SpcFailed() && nothingWritten))
            left =
                partly(nothingWritten ? 0 : stopAtInterrupt.Current(), stopAtInterrupt.Expected());
        // Used when the command has no text of its own for the stop, or returned an empty one.
        if (left.empty() && trail.OfflineSent() && !trail.SpcFailed())
            left =
                "The terminal is offline until it is reset: mv215pst-cli reset brings it "
                "back into service.";
        const std::string after = left.empty() ? "" : " " + left;
        // Ctrl-C is told apart before the code is mapped, so it ends with the cancelled status and
        // not with that of a failed transfer.
        if (code == StopAtInterrupt::kStopped)
            return Output::Error(kExitCancelled, code,
                                 "stopped by Ctrl-C between two NV items." + after);
        // Whichever action's code a refused SPC comes with, a script gets the one code of it.
        if (trail.SpcFailed() == SpcFailure::kRejected) code = kErrSpcRejected;
        // The trail's own sentence about where the transfer stopped is preferred; when it is
        // empty, the general words for the code stand in.
        const std::string where = StoppedAtText(trail, code);
        return Output::Error(ExitForTransferCode(code), code,
                             (where.empty() ? TransferCodeText(code) : where) + after);
    }
    return kExitOk;
}

// A parameter file path: ".hcp" is added to a name without extension, any other extension is
// refused (21090), and so is a folder. "-" is standard input or output.
bool HcpPath(std::string& path) {
    if (path == "-") return true;
    // The folder test comes before the extension is added: with a folder named backup, completing
    // first would give backup.hcp and hide the mistake.
    if (std::filesystem::is_directory(path)) {
        Output::Error(kExitUsage, 0, path + " is a folder: name a parameter file");
        return false;
    }
    // Changed in place, so the caller goes on with the completed name.
    path = CompleteHcpPath(path);
    if (IsHcpPath(path)) return true;
    Output::Error(kExitUsage, kErrNotHcpFile, path + ": " + ErrorText(kErrNotHcpFile));
    return false;
}

// A file for a write: it opens, holds keys of the page (of `section` when given) and none of
// its values is refused; otherwise says why and nothing is written.
bool CheckImport(const ImportResult& result, const std::string& path, std::string_view what) {
    // The tests go from the coarsest to the finest, so the message names the first thing wrong: a
    // file that does not open, one without matching keys, then refused values. A single refused
    // value rejects the whole file, and the message lists the refused keys.
    if (!result.opened) {
        Output::Error(kExitFailed, kErrFileNotFound, path + ": " + ErrorText(kErrFileNotFound));
        return false;
    }
    if (result.found.empty()) {
        Output::Error(kExitFailed, 0,
                      path + " holds no " + std::string(what) + ", nothing was written");
        return false;
    }
    if (result.refused.empty()) return true;
    std::string keys;
    for (const auto& key : result.refused) keys += " " + key;
    Output::Error(kExitFailed, 0, path + ": values not valid, nothing was written:" + keys);
    return false;
}

// Passes the result through, so a caller can report a failed save and branch on it in one step.
bool Export(bool written, const std::string& path) {
    if (!written) Output::Error(kExitFailed, 0, path + " cannot be written");
    return written;
}

// One set of options shared by the params subcommands; a field for which a subcommand registers no
// option keeps its default. The commands take it by value, because they rewrite parts of it, such
// as the path and the SPC, while they run.
struct ParamOptions {
    std::string page;
    std::string file;
    std::string spc;
    int nam = 0;  // 1 or 2; 0 for both
    bool verify = true;
    bool lenient = false;
};

// Turns the 1-based choice of the command line into 0-based page indexes: 2 gives {1}, and 0 gives
// {0, 1}.
std::vector<size_t> NamsOf(const ParamOptions& o) {
    if (o.nam) return {static_cast<size_t>(o.nam - 1)};
    return {0, 1};
}

// Adds 1 back for the reader: {0, 1} becomes "NAM 1 and NAM 2", {1} becomes "NAM 2".
std::string NamNames(const std::vector<size_t>& nams) {
    std::string names;
    for (size_t nam : nams)
        names += (names.empty() ? "NAM " : " and NAM ") + std::to_string(nam + 1);
    return names;
}

// Reads one page into a model, saves the model as a file and then reads that file back to report
// the values as saved. Saving starts after the page has been read, so a transfer that throws
// leaves an existing file alone.
int ReadParams(const CommonOptions& common, ParamOptions o) {
    if (!HcpPath(o.file)) return kExitUsage;
    if (o.file == "-")
        if (const std::string refusal = StreamFile::OutputRefusal("--out", false); !refusal.empty())
            return Output::Error(kExitUsage, 0, refusal);
    const StreamFile stream(o.file, ".hcp");
    auto check = [&]() -> int { return stream.IsReady() ? kExitOk : kExitFailed; };
    // Set by the action for failures after the transfer, which OnTerminal cannot see because the
    // action returns nothing.
    int status = kExitOk;
    int rc = OnTerminal(
        common, o.spc, check,
        [&](MainControl& control) {
            PageFileTransfer pages(control, o.spc);
            std::string what;
            bool saved = false;
            NamPageModel namModel;
            if (o.page == "nam") {
                NamPageModel& model = namModel;
                pages.ReadNams(model, NamsOf(o));
                what = NamNames(NamsOf(o)) + " and the current NAM";
                // Only the NAMs read: a section from an untouched page would hold no terminal's
                // values, and nothing of the file that was there.
                ParamWriter writer(o.file, ParamFileStart::kEmpty);
                // The current NAM is saved even when --nam picks a single NAM, so the file of one
                // NAM holds this key beside that NAM's section.
                writer.Int(kServiceSection, "CURR_NAM", model.CurrentNam());
                for (size_t nam : NamsOf(o)) model.Page(nam).SaveSection(writer, kNamSections[nam]);
                saved = writer.Commit();
            } else if (o.page == "mip") {
                MipPageModel model;
                pages.ReadMip(model);  // the file describes one profile: the first one in use
                what = "the MIP settings (" + std::to_string(model.Rows().size()) +
                       " profiles in use)";
                saved = model.ExportFile(o.file, ParamFileStart::kEmpty);
            } else {
                OthersPageModel model;
                pages.ReadOthers(model);
                what = "the Others settings";
                saved = model.ExportFile(o.file, ParamFileStart::kEmpty);
            }
            // Export has printed the error already; the status carries the failure out of the
            // action.
            if (!Export(saved, o.file)) {
                status = kExitFailed;
                return;
            }
            // The values as saved, by section; a value the page cannot show is saved empty and
            // carried here as {"invalid": what the terminal holds}.
            nlohmann::json values = nlohmann::json::object();
            // Taken from the file just written and not from the model, so the report shows the
            // saved form. If the file cannot be loaded again, values gets nothing from it and the
            // read still counts as done.
            ParamFileCheck savedKeys;
            ParamReader savedFile(o.file);
            if (savedKeys.Load(o.file)) {
                for (const auto& key : savedKeys.Keys()) {
                    // Keys have the form section/name. In SERVICE_PARA/CURR_NAM the slash is at
                    // 12, so the section is the first 12 characters and the name starts at 13.
                    const size_t slash = key.find('/');
                    values[key.substr(0, slash)][key.substr(slash + 1)] =
                        savedFile.Text(key.substr(0, slash), key.substr(slash + 1)).value_or("");
                }
            }
            // Has to follow the loop above, as it replaces the empty text saved for such a value
            // with the raw one. For the other pages the list of NAMs is empty and nothing happens.
            for (size_t nam : o.page == "nam" ? NamsOf(o) : std::vector<size_t>{})
                for (const auto& [key, raw] : namModel.Page(nam).RawValues())
                    values[std::string(kNamSections[nam])][key] = {{"invalid", raw}};
            // Standard output carries the parameter file here, so the closing words go to the log
            // and to standard error, not through Done.
            if (stream.IsStream()) {
                if (!stream.CopyToOutput()) {
                    status =
                        Output::Error(kExitFailed, 0, "standard output does not take the file");
                    return;
                }
                Logger::Instance().LogText("Read " + what + " from the terminal.");
                std::cerr << "Read " << what << " from the terminal.\n";
                return;
            }
            Done("Read " + what + " from the terminal into " + o.file + ".",
                 {{"page", o.page}, {"file", o.file}, {"values", values}});
        },
        [&](size_t, size_t) {
            // The item numbers are ignored: a read changes nothing on the terminal, so the words
            // are the same wherever it stopped.
            return stream.IsStream()
                       ? std::string("Nothing was written to standard output.")
                       : "Nothing was saved to " + o.file + "; a file there stays as it was.";
        });
    // A failure of OnTerminal comes first; status counts when the action ran to its end.
    return rc ? rc : status;
}

// Whether a MIP file describes a profile: the one in the page's "Profile" fields.

// The keys of a file that a page reads.
std::set<std::string> FoundBy(const std::string& page, const std::string& path) {
    // The models are temporaries: the import serves just to learn which keys the page recognizes.
    ImportResult result;
    if (page == "nam")
        result = NamPageModel().ImportFile(path);
    else if (page == "mip")
        result = MipPageModel().ImportFile(path);
    else
        result = OthersPageModel().ImportFile(path);
    return {result.found.begin(), result.found.end()};
}

// A file for a write read strictly: a key no page reads, a key or section given twice and a
// value holding a NUL are refused by name, or with --lenient each named in a warning and left
// out (the page then reads a copy without them, `cleaned`). Keys of another page are named and
// left out. An exit status, 0 when the write may go on.
int CheckStrictly(const std::string& page, std::string& path, const std::string& shown,
                  bool lenient, std::optional<TempFile>& cleaned) {
    ParamFileCheck file;
    if (!file.Load(path)) return kExitOk;  // the import says why
    std::set<std::string> anyPage;
    // A key is known when at least one page reads it. With --page mip, a key that just the Others
    // page reads is thus set aside with a warning, while one that no page reads counts as a
    // problem.
    for (const char* each : {"nam", "mip", "others"}) anyPage.merge(FoundBy(each, path));
    const std::set<std::string> mine = FoundBy(page, path);
    // Starts with what loading the file turned up; the keys no page reads join the same list, so
    // both kinds are refused or warned about together.
    std::vector<std::string> problems = file.Problems();
    std::set<std::string> unread;
    std::string otherPages;
    for (const std::string& key : file.Keys()) {
        if (!anyPage.count(key)) {
            problems.push_back(key + " is a key no page reads");
            // Kept apart from the problem texts, because Without needs the bare keys.
            unread.insert(key);
        } else if (!mine.count(key)) {
            otherPages += " " + key;
        }
    }
    // Warned about with or without --lenient and not counted as a problem, so a file holding
    // several pages can be written one page at a time.
    if (!otherPages.empty())
        Output::Warning(shown + ": keys of another page, left out of the " + page +
                        " page:" + otherPages);
    if (problems.empty()) return kExitOk;
    std::string list;
    for (const auto& problem : problems) list += (list.empty() ? "" : "; ") + problem;
    if (!lenient)
        return Output::Error(kExitFailed, 0,
                             shown + ": nothing was written: " + list +
                                 ". --lenient leaves each of them out and writes the rest.");
    for (const auto& problem : problems) Output::Warning(shown + ": left out: " + problem);
    // The caller owns the temporary file, because path goes on referring to it after this function
    // returns.
    cleaned.emplace("mv215pst-params", ".hcp");
    std::ofstream copy(cleaned->Path(), std::ios::binary | std::ios::trunc);
    copy << file.Without(unread);
    // The flush is checked so that a copy cut short, for example by a full disk, is not taken for
    // the whole file.
    if (!cleaned->IsMade() || !copy.flush())
        return Output::Error(kExitFailed, 0, "a copy of " + shown + " cannot be made");
    // From here the page models read the copy, while shown keeps the user's name for the messages
    // that use it.
    path = cleaned->Path();
    return kExitOk;
}

// The model of the page with the file's keys on top of what the terminal holds, so that a key
// the file lacks keeps the terminal's value. The file is checked whole before the terminal is
// asked: a file without the page's keys or with a refused value writes nothing.
int WriteParams(const CommonOptions& common, ParamOptions o) {
    if (!HcpPath(o.file)) return kExitUsage;
    // Standard input can be read once: with the parameter file coming from it, the SPC would be
    // taken from the same bytes. This is settled before OnTerminal, which reads the SPC ahead of
    // the file.
    if (o.file == "-" && o.spc.empty() && !SecretInEnvironment("MV215_SPC")) {
        return Output::Error(kExitUsage, 0,
                             "with --in - the SPC cannot come from standard input: set MV215_SPC");
    }
    const std::string shown = o.file == "-" ? "standard input" : o.file;
    // The path as given, with .hcp added where it was lacking, taken before CheckStrictly can swap
    // o.file for a cleaned copy.
    const nlohmann::json file = o.file;
    const StreamFile stream(o.file, ".hcp");
    std::optional<TempFile> cleaned;
    // The check fills nams and currentNamAlone and the action reads them. That works because
    // OnTerminal runs the check first and skips the action when it fails; neither value means
    // anything before that.
    std::vector<size_t> nams;
    bool currentNamAlone = false;
    auto check = [&]() -> int {
        if (!stream.IsReady() || (stream.IsStream() && !stream.FillFromInput()))
            return Output::Error(kExitFailed, 0, "standard input cannot be read");
        if (const int rc = CheckStrictly(o.page, o.file, shown, o.lenient, cleaned)) return rc;
        if (o.page == "nam") {
            // A throwaway model: the import runs for its verdict, and the transfer later gets the
            // file's path and not this model.
            NamPageModel model;
            const ImportResult result = model.ImportFile(o.file);
            // Keeps the NAMs that are both asked for and in the file. With a file holding the
            // first section alone and no --nam, nams becomes {0} and NAM 2 is left out of the
            // write.
            for (size_t nam : NamsOf(o))
                if (result.Holds(kNamSections[nam])) nams.push_back(nam);
            ImportResult ofNams = result;
            // CURR_NAM alone sets the current NAM alone.
            currentNamAlone = nams.empty() && o.nam == 0 && result.Holds(kServiceSection);
            // Service keys alone are not enough here, for example --nam 1 with a file that has
            // just CURR_NAM. Emptying found makes CheckImport answer that the section is missing.
            // It is done on a copy, so result keeps what the import really found.
            if (nams.empty() && !currentNamAlone) ofNams.found.clear();
            const std::string what = o.nam ? "section " + std::string(kNamSections[o.nam - 1])
                                           : std::string("section NAM_0 or NAM_1");
            if (!CheckImport(ofNams, o.file, what)) return kExitFailed;
            o.nam = nams.size() == 1 ? static_cast<int>(nams[0] + 1) : 0;
        } else if (o.page == "mip") {
            MipPageModel model;
            const ImportResult result = model.ImportFile(o.file);
            if (!CheckImport(result, o.file, "MIP settings")) return kExitFailed;
        } else {
            OthersPageModel model;
            if (!CheckImport(model.ImportFile(o.file), o.file, "Others settings"))
                return kExitFailed;
            ParamReader reader(o.file);
            // Both keys have to be in the file for the warning, which does not stop the write.
            if (reader.Text(kServiceSection, "USE_EMERGENCY_CODE") == "0" &&
                reader.Text(kServiceSection, "EMERGENCY_CODES"))
                Output::Warning(shown +
                                ": EMERGENCY_CODES is left out: with USE_EMERGENCY_CODE=0 the "
                                "emergency codes are not written and the terminal keeps its own");
        }
        return kExitOk;
    };
    int status = kExitOk;
    // A page is written with the terminal offline, where it stays until a reset.
    const std::string offline =
        " The terminal is offline until it is reset: mv215pst-cli reset brings it back into "
        "service.";
    int rc = OnTerminal(
        common, o.spc, check,
        [&](MainControl& control) {
            PageFileTransfer pages(control, o.spc);
            // Has to be set before the write calls below, since it decides whether the items are
            // read back.
            pages.SetVerify(o.verify);
            // Told instead of "Wrote": what the terminal answered as stored and reads back
            // otherwise.
            auto readBackDiffers = [&] {
                // Reports the mismatch itself and returns true, so the branches below leave before
                // Done would announce a success beside the error.
                if (pages.Mismatched().empty()) return false;
                status = Output::Error(
                    kExitFailed, 0,
                    "The terminal answered every item as stored, but reads back other values "
                    "for NV items " +
                        NvItemNames(pages.Mismatched()) + "." + offline);
                return true;
            };
            // offline is fixed at true because a page write leaves the terminal in that state.
            // verified repeats the choice made with --no-verify; a mismatch ends the action before
            // these fields are printed.
            const nlohmann::json fields = {
                {"page", o.page}, {"file", file}, {"offline", true}, {"verified", o.verify}};
            // Tested before the page name, as the page is nam here too and the next branch would
            // get an empty list of NAMs.
            if (currentNamAlone) {
                // The returned index counts from 0, so 1 is told as NAM 2.
                const uint8_t current = pages.WriteCurrentNam(o.file);
                if (readBackDiffers()) return;
                Done("Wrote the current NAM (NAM " + std::to_string(current + 1) + ") from " +
                         shown + " to the terminal." + offline,
                     fields);
            } else if (o.page == "nam") {
                pages.WriteNams(o.file, nams);
                if (readBackDiffers()) return;
                Done("Wrote " + NamNames(nams) + " and the current NAM from " + shown +
                         " to the terminal." + offline,
                     fields);
            } else if (o.page == "mip") {
                // The return value says whether profile 0 was written as well, and the message
                // follows it.
                const bool profile = pages.WriteMip(o.file);
                if (readBackDiffers()) return;
                Done(std::string("Wrote the MIP settings") + (profile ? " and profile 0" : "") +
                         " from " + shown + " to the terminal." + offline,
                     fields);
            } else {
                pages.WriteOthers(o.file);
                if (readBackDiffers()) return;
                Done("Wrote the Others settings from " + shown + " to the terminal." + offline,
                     fields);
            }
        },
        PartlyWrittenText);
    // A write that finished but read back other values has rc 0 and ends with kExitFailed through
    // status.
    return rc ? rc : status;
}

// The keys of a page as read from the terminal, into `path`: only the NAMs read.
bool SavePage(const std::string& page, NamPageModel& nam, MipPageModel& mip,
              OthersPageModel& others, const std::vector<size_t>& nams, const std::string& path) {
    // The mip and others models export themselves; for nam the file is put together here, so that
    // NAMs not read are left out. DiffParams calls this twice with the same models, so a
    // difference between the two files comes from the import in between.
    if (page == "mip") return mip.ExportFile(path, ParamFileStart::kEmpty);
    if (page == "others") return others.ExportFile(path, ParamFileStart::kEmpty);
    ParamWriter writer(path, ParamFileStart::kEmpty);
    writer.Int(kServiceSection, "CURR_NAM", nam.CurrentNam());
    for (size_t n : nams) nam.Page(n).SaveSection(writer, kNamSections[n]);
    return writer.Commit();
}

// What a write of the file would change on the terminal, key by key: the page is read, saved,
// loaded with the file as a write loads it and saved again. Nothing is written.
int DiffParams(const CommonOptions& common, ParamOptions o) {
    if (!HcpPath(o.file)) return kExitUsage;
    const std::string shown = o.file == "-" ? "standard input" : o.file;
    const StreamFile stream(o.file, ".hcp");
    std::optional<TempFile> cleaned;
    auto check = [&]() -> int {
        if (!stream.IsReady() || (stream.IsStream() && !stream.FillFromInput()))
            return Output::Error(kExitFailed, 0, "standard input cannot be read");
        if (const int rc = CheckStrictly(o.page, o.file, shown, o.lenient, cleaned)) return rc;
        ImportResult result;
        // A write insists on a NAM section or on CURR_NAM; here a key that the page reads is
        // enough, and --nam just limits what is read and compared.
        if (o.page == "nam")
            result = NamPageModel().ImportFile(o.file);
        else if (o.page == "mip")
            result = MipPageModel().ImportFile(o.file);
        else
            result = OthersPageModel().ImportFile(o.file);
        return CheckImport(result, o.file, "keys of the " + o.page + " page") ? kExitOk
                                                                              : kExitFailed;
    };
    int status = kExitOk;
    const int rc = OnTerminal(common, o.spc, check, [&](MainControl& control) {
        // Snapshots of the page before and after the import, compared as files so that both sides
        // have the saved form of their values.
        const TempFile before("mv215pst-diff", ".hcp");
        const TempFile after("mv215pst-diff", ".hcp");
        PageFileTransfer pages(control, o.spc);
        // Just the model of the chosen page is filled; the other two are there because SavePage
        // takes all three.
        NamPageModel nam;
        MipPageModel mip;
        OthersPageModel others;
        if (o.page == "nam")
            pages.ReadNams(nam, NamsOf(o));
        else if (o.page == "mip")
            pages.ReadMip(mip);
        else
            pages.ReadOthers(others);
        // The first snapshot has to be saved before the import below, which changes the same
        // model; the other way round both files would hold the file's values and no change would
        // show.
        bool saved = before.IsMade() && after.IsMade() &&
                     SavePage(o.page, nam, mip, others, NamsOf(o), before.Path());
        // Lays the file's keys over the model just read. The import results are dropped because
        // the check has judged the file already.
        if (o.page == "nam")
            nam.ImportFile(o.file);
        else if (o.page == "mip")
            mip.ImportFile(o.file);
        else
            others.ImportFile(o.file);
        saved = saved && SavePage(o.page, nam, mip, others, NamsOf(o), after.Path());
        ParamFileCheck terminal;
        ParamFileCheck written;
        if (!saved || !terminal.Load(before.Path()) || !written.Load(after.Path())) {
            status =
                Output::Error(kExitFailed, 0, "the comparison cannot be made in a temporary file");
            return;
        }
        // The terminal's keys come first, in their order, then those found just in the second
        // snapshot. A key present in both is thus compared once.
        std::vector<std::string> keys = terminal.Keys();
        for (const auto& key : written.Keys())
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        ParamReader was(before.Path());
        ParamReader will(after.Path());
        nlohmann::json changes = nlohmann::json::array();
        std::string text;
        for (const auto& key : keys) {
            const size_t slash = key.find('/');
            const std::string section = key.substr(0, slash);
            const std::string name = key.substr(slash + 1);
            // A key missing on one side counts as empty, so a missing key against an empty value
            // is not reported as a change.
            const std::string from = was.Text(section, name).value_or("");
            const std::string to = will.Text(section, name).value_or("");
            if (from == to) continue;
            changes.push_back({{"key", key}, {"terminal", from}, {"file", to}});
            // Gives a line like "SERVICE_PARA/CURR_NAM: 0 -> 1". An empty old value is told as not
            // shown, because a value the page cannot show is saved as empty text.
            text += "  " + key + ": " + (from.empty() ? "(not shown)" : from) + " -> " + to + "\n";
        }
        // The result goes out even without a difference; changes is then an empty array, which a
        // script can test.
        if (Output::Json()) {
            Output::Emit("result", {{"page", o.page}, {"file", shown}, {"changes", changes}});
            return;
        }
        if (changes.empty())
            std::cout << "A write of " << shown << " changes nothing on the terminal.\n";
        else
            std::cout << "A write of " << shown << " would change, on the terminal:\n" << text;
    });
    return rc ? rc : status;
}

// How `params show` decodes a key's value.
enum class Kind { kText, kNumber, kChoice, kSidNidList, kEmergencyList, kHex, kAddress };

// Ties a key of the file to the way it is decoded. choices matters for kChoice alone and stays
// empty for the other kinds.
struct KeyInfo {
    std::string_view key;
    Kind kind;
    ChoiceList choices = {};
};

constexpr ChoiceEntry kOffOn[] = {{"off", 0}, {"on", 1}};
constexpr ChoiceEntry kAKeyForms[] = {{"DEC", 0}, {"HEX", 1}};

// The order here is the order of the printed lines. Digits such as IMSI_MCC are kText so that
// leading zeros survive: 001 is shown as 001, where kNumber would give 1.
constexpr KeyInfo kNamKeys[] = {
    {"IMSI_MCC", Kind::kText},
    {"IMSI_MNC", Kind::kText},
    {"IMSI_MSIN", Kind::kText},
    {"TIMSI_MCC", Kind::kText},
    {"TIMSI_MNC", Kind::kText},
    {"TIMSI_MSIN", Kind::kText},
    {"PRI_CH_A", Kind::kText},
    {"PRI_CH_B", Kind::kText},
    {"SEC_CH_A", Kind::kText},
    {"SEC_CH_B", Kind::kText},
    {"PREF_MODE", Kind::kChoice, kPrefModeChoices},
    {"AOC", Kind::kText},
    {"NAM_NAME", Kind::kText},
    {"DIREC_NUMBER", Kind::kText},
    {"HOME_SID", Kind::kChoice, kOffOn},
    {"FOREIGN_SID", Kind::kChoice, kOffOn},
    {"FOREIGN_NID", Kind::kChoice, kOffOn},
    {"HOME_PAGE", Kind::kChoice, kHomePageChoices},
    {"HOME_ORIG", Kind::kChoice, kOrigChoices},
    {"ROAM_ORIG", Kind::kChoice, kOrigChoices},
    {"ENABLE_EVRC", Kind::kChoice, kOffOn},
    {"HOME_SID_NID_LIST", Kind::kSidNidList},
};

// The spelling has to stay as it is in the files, MIP_TYR_INTERVAL included: ShowParams looks a
// key up by section and name and passes over a row it does not find. Rows shown as hex or as an
// address are still decimal numbers in the file.
constexpr KeyInfo kServiceKeys[] = {
    {"CURR_NAM", Kind::kChoice, kCurNamChoices},
    {"MIP_MODE", Kind::kChoice, kMipModeChoices},
    {"MIP_QC_OPTION", Kind::kChoice, kQcDrsChoices},
    {"MIP_MN_HA", Kind::kChoice, kMnHaChoices},
    {"MIP_RTY_TIME", Kind::kNumber},
    {"MIP_TRY_COUNT", Kind::kNumber},
    {"MIP_TYR_INTERVAL", Kind::kChoice, kRetryIntervalChoices},
    {"MIP_ACTIVE", Kind::kNumber},
    {"MIP_HA_SPI", Kind::kHex},
    {"MIP_AAA_SPI", Kind::kHex},
    {"MIP_NAI", Kind::kText},
    {"MIP_HOME", Kind::kAddress},
    {"MIP_PRI", Kind::kAddress},
    {"MIP_SEC", Kind::kAddress},
    {"MIP_PROFILE_ENABLE", Kind::kChoice, kOffOn},
    {"MIP_REV_TUNNEL", Kind::kChoice, kOffOn},
    {"SCP_RELEASE0", Kind::kChoice, kOffOn},
    {"HYBRID_PREF", Kind::kChoice, kOffOn},
    {"VOICE_PRIV", Kind::kChoice, kVoicePrivChoices},
    {"USE_PRL_FILE", Kind::kChoice, kOffOn},
    {"AKEY_FORMAT", Kind::kChoice, kAKeyForms},
    {"HDR_RX_CTRL", Kind::kChoice, kRxCtrlChoices},
    {"CDMA_RX_CTRL", Kind::kChoice, kRxCtrlChoices},
    {"SCI", Kind::kNumber},
    {"DS_CODE", Kind::kText},
    {"EMERGENCY_CODES", Kind::kEmergencyList},
    {"USE_EMERGENCY_CODE", Kind::kChoice, kOffOn},
};

// Takes plain decimal digits without sign or spaces. Ten digits are enough for 4294967295, and the
// length test keeps std::stoull from overflowing: 9999999999 still fits 64 bits and is then
// refused by the range test. 4294967296 gives nothing, 007 gives 7.
std::optional<uint32_t> NumberOf(const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const uint64_t value = std::stoull(text);
    if (value > 0xFFFFFFFF) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The decoded value, or nothing when the value does not decode.
std::optional<nlohmann::json> Decode(const KeyInfo& info, const std::string& value) {
    using nlohmann::json;
    // Worked out for every kind, though text and lists do not use it; a value that is no number
    // fails just in the cases that ask for one.
    const auto number = NumberOf(value);
    switch (info.kind) {
        case Kind::kText:
            return json(value);
        case Kind::kNumber:
            return number ? std::optional<json>(*number) : std::nullopt;
        case Kind::kChoice: {
            if (!number) return std::nullopt;
            for (const auto& entry : info.choices)
                if (entry.value == *number)
                    return json{{"value", *number}, {"name", std::string(entry.text)}};
            // A number outside the list is still decoded, with a null name, so it does not count
            // as invalid. ShowText prints such a 7 as "7 (no entry)".
            return json{{"value", *number}, {"name", nullptr}};
        }
        case Kind::kHex: {
            if (!number) return std::nullopt;
            std::ostringstream hex;
            // The file holds the number in decimal, so 256 is shown as 100, in lower case and
            // without 0x.
            hex << std::hex << *number;
            return json(hex.str());
        }
        case Kind::kAddress:
            return number ? std::optional<json>(FormatDottedAddress(*number)) : std::nullopt;
        case Kind::kEmergencyList: {
            json list = json::array();
            // Empty items are skipped, so an empty value gives an empty list, which ShowText
            // prints as "(none)".
            for (const auto& item : ListItems(value))
                if (!item.empty()) list.push_back(item);
            return list;
        }
        case Kind::kSidNidList: {
            json list = json::array();
            const auto items = ListItems(value);
            // Items go in twos, SID then NID. The bound on i + 1 drops a last item without a
            // partner: the items 4, 65535, 5 give the single pair 4/65535.
            for (size_t i = 0; i + 1 < items.size(); i += 2) {
                if (items[i + 1].empty()) continue;  // a pair without NID is dropped
                const auto sid = NumberOf(items[i]), nid = NumberOf(items[i + 1]);
                // One unreadable number makes the whole list invalid, not just its pair. A pair
                // skipped above is not looked at, so its SID does not matter.
                if (!sid || !nid) return std::nullopt;
                list.push_back({{"sid", *sid}, {"nid", *nid}});
            }
            return list;
        }
    }
    return std::nullopt;
}

// Tells the shapes Decode returns apart by their JSON type: strings go out bare, a choice becomes
// "1 (on)", a list of pairs "4/65535, 5/1", and a plain number reaches dump at the end. A new
// shape in Decode needs a branch here, since an object without a name would be dumped as raw JSON.
std::string ShowText(const nlohmann::json& decoded) {
    if (decoded.is_string()) return decoded.get<std::string>();
    if (decoded.is_object() && decoded.contains("name"))
        return std::to_string(decoded["value"].get<uint32_t>()) +
               (decoded["name"].is_null() ? " (no entry)"
                                          : " (" + decoded["name"].get<std::string>() + ")");
    if (decoded.is_array()) {
        std::string text;
        for (const auto& item : decoded) {
            if (!text.empty()) text += ", ";
            text += item.is_object() ? std::to_string(item["sid"].get<uint32_t>()) + "/" +
                                           std::to_string(item["nid"].get<uint32_t>())
                                     : item.get<std::string>();
        }
        return text.empty() ? "(none)" : text;
    }
    return decoded.dump();
}

// The keys the page models read from a file, and those a write would refuse.
struct PageKeys {
    std::set<std::string> found;
    std::set<std::string> refused;
};

// Runs the whole file through the three page models and joins their verdicts. A key refused by one
// page counts as refused, even if another page takes it.
PageKeys ReadByThePages(const std::string& path) {
    NamPageModel nam;
    MipPageModel mip;
    OthersPageModel others;
    PageKeys keys;
    for (const ImportResult& result :
         {nam.ImportFile(path), mip.ImportFile(path), others.ImportFile(path)}) {
        keys.found.insert(result.found.begin(), result.found.end());
        keys.refused.insert(result.refused.begin(), result.refused.end());
    }
    return keys;
}

// Works on the file alone: no terminal is contacted and no SPC is needed. The path does not go
// through HcpPath, so no extension is added to it and a foreign one is not refused at that point.
int ShowParams(const CommonOptions& common, ParamOptions o) {
    CliSession session(common);  // the texts of the messages
    const StreamFile stream(o.file, ".hcp");
    if (stream.IsStream() && !stream.FillFromInput())
        return Output::Error(kExitFailed, 0, "standard input cannot be read");
    ParamReader reader(o.file);
    if (!reader.IsOpen())
        return Output::Error(kExitFailed, kErrFileNotFound,
                             o.file + ": " + ErrorText(kErrFileNotFound));
    // What the pages read is what a write writes: only their keys, judged as they judge them.
    const PageKeys pages = ReadByThePages(o.file);
    nlohmann::json all = nlohmann::json::object();
    bool allValid = true;
    std::ostringstream text;
    // Collects a section in two forms at once, lines in text and an object in all, so that the
    // plain output and the JSON list the same keys.
    auto show = [&](std::string_view section, std::span<const KeyInfo> keys) {
        nlohmann::json shown = nlohmann::json::object();
        for (const KeyInfo& info : keys) {
            const std::string name = std::string(section) + "/" + std::string(info.key);
            if (!pages.found.count(name)) continue;
            const auto value = reader.Text(section, info.key);
            if (!value) continue;
            // The pages' refusal outranks Decode: a value that would decode, but that a write
            // would refuse, is shown as not valid.
            const auto decoded = pages.refused.count(name) ? std::nullopt : Decode(info, *value);
            if (!decoded) allValid = false;
            shown[std::string(info.key)] = decoded ? *decoded : nlohmann::json{{"invalid", *value}};
            // The count is 1 right after the first key went in, so the heading is printed once and
            // a section without keys gets none.
            if (shown.size() == 1) text << "[" << section << "]\n";
            text << "  " << info.key << " = "
                 << (decoded ? ShowText(*decoded) : *value + " (not valid)") << "\n";
        }
        if (!shown.empty()) all[std::string(section)] = std::move(shown);
    };
    show(kServiceSection, kServiceKeys);
    for (std::string_view section : kNamSections) show(section, kNamKeys);
    // The sections stand at the top of the object, beside its type.
    if (Output::Json())
        Output::Emit("result", std::move(all));
    else
        std::cout << (all.empty() ? "The file holds no service parameters.\n" : text.str());
    // Invalid values are printed like the rest and then turn the exit status to kExitFailed, so a
    // script can use show to check a file. A file without service parameters passes.
    return allValid ? kExitOk : kExitFailed;
}

// The parser stores into spc after this function has returned, so the string has to outlive the
// setup; the callers hold it through a shared_ptr that their callback captures.
void AddSpcOption(CLI::App* cmd, std::string& spc) {
    cmd->add_option("--spc", spc,
                    "The terminal's service programming code, 6 digits. Other local users can "
                    "see it here: without it, it is taken from MV215_SPC, else asked without "
                    "echo, else read as one line of standard input");
}

// The form of an A-KEY as given: "0x" and 16 hexadecimal digits, or 20 decimal digits, or 16
// digits with a letter; nothing where it could be either and --dec or --hex must say.
std::optional<AKeyFormat> AKeyFormOf(std::string& value) {
    // The prefix alone decides for hexadecimal and is cut from the caller's string: 0x12 gives
    // kHex and leaves 12. The number of digits plays no part on this path.
    if (value.starts_with("0x") || value.starts_with("0X")) {
        value.erase(0, 2);
        return AKeyFormat::kHex;
    }
    // Sixteen plain digits could be hexadecimal or a decimal key given too short, so they give
    // nothing. An empty value counts as decimal here, fails on its length and gives nothing as
    // well.
    const bool decimal = value.find_first_not_of("0123456789") == std::string::npos;
    if (decimal && value.size() == 20) return AKeyFormat::kDecimal;
    if (!decimal && value.size() == 16) return AKeyFormat::kHex;
    return std::nullopt;
}

}  // namespace

// The callbacks run when the command line is parsed, after this function has returned. They hold
// their options through a shared_ptr but common and exitCode by reference, so those two have to
// outlive the parsing. The exit status leaves through exitCode, as a callback returns nothing.
void AddParamsCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* params = app.add_subcommand("params", "Service parameter files and the terminal");
    params->require_subcommand(1);
    const std::vector<std::string> pages = {"nam", "mip", "others"};

    auto read = std::make_shared<ParamOptions>();
    auto* readCmd = params->add_subcommand(
        "read", "Read a page from the terminal as \"Read Current Table\" does and save its keys");
    readCmd->add_option("--page", read->page, "nam, mip or others")
        ->required()
        ->check(CLI::IsMember(pages));
    readCmd
        ->add_option("--out", read->file,
                     "Parameter file to write (.hcp), holding only the keys read; - for standard "
                     "output")
        ->required();
    // The range check keeps 0 out of the user's reach, so 0 means that the option was not given.
    readCmd->add_option("--nam", read->nam, "Only NAM 1 or NAM 2 (default both)")
        ->check(CLI::Range(1, 2));
    AddSpcOption(readCmd, read->spc);
    readCmd->callback([&common, &exitCode, read] { exitCode = ReadParams(common, *read); });

    auto write = std::make_shared<ParamOptions>();
    auto* writeCmd = params->add_subcommand(
        "write",
        "Load a page's keys from a file and write them as \"Write Current Table\" does; "
        "keys the file lacks keep the terminal's values (NAM and Others)");
    writeCmd->add_option("--page", write->page, "nam, mip or others")
        ->required()
        ->check(CLI::IsMember(pages));
    writeCmd->add_option("--in", write->file, "Parameter file to read (.hcp); - for standard input")
        ->required();
    // Without the option nam stays 0, and WriteParams takes the NAM sections it finds in the file.
    writeCmd->add_option("--nam", write->nam, "Only NAM 1 or NAM 2 (default each NAM in the file)")
        ->check(CLI::Range(1, 2));
    writeCmd->add_flag("--lenient", write->lenient,
                       "Leave out, each named in a warning, a key no page reads, a key or "
                       "section given twice and a value holding a NUL (by default they refuse "
                       "the file)");
    // The exclamation mark makes the flag store false, so giving --no-verify clears verify, which
    // starts out as true.
    writeCmd->add_flag("!--no-verify", write->verify,
                       "Do not read back the items written (by default each is read back and a "
                       "value the terminal holds otherwise fails the write)");
    AddSpcOption(writeCmd, write->spc);
    writeCmd->callback([&common, &exitCode, write] { exitCode = WriteParams(common, *write); });

    auto diff = std::make_shared<ParamOptions>();
    auto* diffCmd = params->add_subcommand(
        "diff",
        "Show, key by key, what a write of a file would change on the terminal; "
        "nothing is written");
    diffCmd->add_option("--page", diff->page, "nam, mip or others")
        ->required()
        ->check(CLI::IsMember(pages));
    diffCmd->add_option("--in", diff->file, "Parameter file (.hcp); - for standard input")
        ->required();
    diffCmd->add_option("--nam", diff->nam, "Only NAM 1 or NAM 2 (default both)")
        ->check(CLI::Range(1, 2));
    // Offered here too, so that the comparison can use the same cleaned copy as a lenient write.
    diffCmd->add_flag("--lenient", diff->lenient, "As params write --lenient");
    AddSpcOption(diffCmd, diff->spc);
    diffCmd->callback([&common, &exitCode, diff] { exitCode = DiffParams(common, *diff); });

    auto show = std::make_shared<ParamOptions>();
    auto* showCmd = params->add_subcommand("show", "Print the decoded keys of a parameter file");
    showCmd->add_option("file", show->file, "Parameter file; - for standard input")->required();
    showCmd->callback([&common, &exitCode, show] { exitCode = ShowParams(common, *show); });
}

void AddAKeyCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* akey = app.add_subcommand("akey", "The terminal's A-KEY");
    akey->require_subcommand(1);
    struct Options {
        bool dec = false;
        bool hex = false;
        std::string value;
        std::string spc;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = akey->add_subcommand(
        "write", "Write the A-KEY: 20 decimal digits, or 16 hexadecimal digits (0x in front)");
    // Kept for the excludes call below, which makes the parser refuse --dec and --hex together.
    auto* dec = cmd->add_flag("--dec", o->dec, "VALUE is decimal (needed only where unclear)");
    cmd->add_flag("--hex", o->hex, "VALUE is hexadecimal (needed only where unclear)")
        ->excludes(dec);
    cmd->add_option("value", o->value,
                    "The A-KEY. Other local users can see it here: without it, it is taken "
                    "from MV215_AKEY, else asked without echo, else read from standard input");
    AddSpcOption(cmd, o->spc);
    cmd->callback([&common, &exitCode, o] {
        // Read before OnTerminal asks for the SPC, so when both come through standard input the
        // A-KEY stands first and the SPC after it.
        if (o->value.empty()) o->value = ReadSecret("MV215_AKEY", "A-KEY: ").value_or("");
        // Called even when a flag names the form, because it also removes a leading 0x. The flag
        // then overrides what was guessed.
        std::optional<AKeyFormat> form = AKeyFormOf(o->value);
        if (o->dec || o->hex) form = o->hex ? AKeyFormat::kHex : AKeyFormat::kDecimal;
        if (!form) {
            exitCode = Output::Error(kExitUsage, 0,
                                     "give the A-KEY as 20 decimal digits or as 0x and 16 "
                                     "hexadecimal digits, or say its form with --dec or --hex");
            return;
        }
        // Given just the key's form and text; the check and the transfer below both work from this
        // one model, so what was checked is what is written.
        OthersPageModel model;
        model.SetAKeyFormat(*form);
        model.EnterText(OthersPageModel::Text::kAKey, o->value);
        auto check = [&]() -> int {
            try {
                // Called for its exception and not for its value: it throws the code of a
                // malformed key, which is reported before the terminal is asked.
                model.AKeyValue();
            } catch (uint32_t code) {
                return Output::Error(kExitUsage, code, ErrorText(code));
            }
            return kExitOk;
        };
        // No text for a partial write is passed, so after a stop OnTerminal falls back to its own
        // words about an offline terminal.
        exitCode = OnTerminal(common, o->spc, check, [&](MainControl& control) {
            OthersTransfer transfer(control, model);
            transfer.SetSpc(o->spc);
            transfer.WriteAKey();
            Done(ErrorText(kTextAKeyWritten), {{"written", true}});
        });
    });
}

// Registers read and write for the PRL. The checks differ in weight: read needs just a place for
// its output, while write loads and judges the file before the terminal is contacted.
void AddPrlCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* prl = app.add_subcommand("prl", "The terminal's preferred roaming list");
    prl->require_subcommand(1);
    struct Options {
        std::string file;
        std::string spc;
    };
    auto read = std::make_shared<Options>();
    auto* readCmd = prl->add_subcommand("read", "Read the PRL from the terminal into a file");
    readCmd->add_option("--out", read->file, "PRL file to write; - for standard output")
        ->required();
    AddSpcOption(readCmd, read->spc);
    readCmd->callback([&common, &exitCode, read] {
        if (read->file == "-")
            if (const std::string refusal = StreamFile::OutputRefusal("--out", true);
                !refusal.empty()) {
                exitCode = Output::Error(kExitUsage, 0, refusal);
                return;
            }
        const StreamFile stream(read->file, ".prl");
        int status = kExitOk;
        auto check = [&]() -> int { return stream.IsReady() ? kExitOk : kExitFailed; };
        exitCode = OnTerminal(common, read->spc, check, [&](MainControl& control) {
            OthersPageModel model;
            OthersTransfer transfer(control, model);
            transfer.SetSpc(read->spc);
            // The list is fetched whole before the file is saved, so a transfer that throws leaves
            // an existing file untouched.
            const auto bytes = transfer.ReadPrl();
            if (!SavePrlFile(read->file, bytes)) {
                status = Output::Error(kExitFailed, kTextPrlFileCreateFailed,
                                       read->file + ": " + ErrorText(kTextPrlFileCreateFailed));
                return;
            }
            const std::string what = std::to_string(bytes.size()) + " bytes of PRL";
            // The PRL itself takes up standard output, so the summary goes to the log and to
            // standard error.
            if (stream.IsStream()) {
                if (!stream.CopyToOutput())
                    status = Output::Error(kExitFailed, 0, "standard output does not take the PRL");
                Logger::Instance().LogText("Read " + what + " from the terminal.");
                std::cerr << "Read " << what << " from the terminal.\n";
                return;
            }
            Done("Read " + what + " from the terminal into " + read->file + ".",
                 {{"file", read->file}, {"bytes", bytes.size()}});
        });
        // A failure from OnTerminal is kept; status replaces the exit code just when the transfer
        // itself went well but its output could not be saved or passed on.
        if (exitCode == kExitOk) exitCode = status;
    });

    auto write = std::make_shared<Options>();
    auto* writeCmd =
        prl->add_subcommand("write", "Check a PRL file and write it into the terminal");
    writeCmd
        ->add_option("--in", write->file,
                     "PRL file: 3 to 4096 bytes ending in its CRC; - for standard input")
        ->required();
    AddSpcOption(writeCmd, write->spc);
    writeCmd->callback([&common, &exitCode, write] {
        // The same rule as in WriteParams: one standard input cannot give both the PRL and the
        // SPC.
        if (write->file == "-" && write->spc.empty() && !SecretInEnvironment("MV215_SPC")) {
            exitCode =
                Output::Error(kExitUsage, 0,
                              "with --in - the SPC cannot come from standard input: set MV215_SPC");
            return;
        }
        // Both names are fixed before StreamFile is given the path, so the closing message and the
        // JSON result speak of what the user named.
        const std::string shown = write->file == "-" ? "standard input" : write->file;
        const nlohmann::json file = write->file;
        const StreamFile stream(write->file, ".prl");
        // Set by the check and told by the action, which OnTerminal runs after it.
        size_t size = 0;
        auto check = [&]() -> int {
            if (!stream.IsReady() || (stream.IsStream() && !stream.FillFromInput()))
                return Output::Error(kExitFailed, 0, "standard input cannot be read");
            // The check runs outside the handler in OnTerminal that catches transfer codes, so a
            // code thrown by LoadPrlFile has to be caught and turned into an exit status here.
            try {
                size = LoadPrlFile(write->file).size();  // refused before the terminal is asked
            } catch (uint32_t code) {
                return ReportCode(code, write->file + ": ");
            }
            return kExitOk;
        };
        exitCode = OnTerminal(
            common, write->spc, check,
            [&](MainControl& control) {
                OthersPageModel model;
                OthersTransfer transfer(control, model);
                transfer.SetSpc(write->spc);
                transfer.WritePrl(write->file);
                Done("Wrote the PRL (" + std::to_string(size) + " bytes) from " + shown +
                         " into the terminal.",
                     {{"file", file}, {"bytes", size}});
            },
            [](size_t, size_t) {
                // The item counts are not used: the advice is to write the whole PRL again, at
                // whichever item the transfer stopped.
                return std::string("The terminal may hold part of the PRL now: write it again.");
            });
    });
}

void AddMruCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* mru = app.add_subcommand("mru", "The terminal's MRU table");
    mru->require_subcommand(1);
    // Clearing takes no input beyond the SPC, so a shared string stands in for an options struct
    // and the check below passes at once.
    auto spc = std::make_shared<std::string>();
    auto* cmd = mru->add_subcommand("clear", "Clear the MRU table");
    AddSpcOption(cmd, *spc);
    cmd->callback([&common, &exitCode, spc] {
        auto check = [] { return int{kExitOk}; };
        exitCode = OnTerminal(common, *spc, check, [&](MainControl& control) {
            // Left at its defaults: OthersTransfer is built on a model, and this command puts no
            // value into it.
            OthersPageModel model;
            OthersTransfer transfer(control, model);
            transfer.SetSpc(*spc);
            transfer.ClearMru();
            Done(ErrorText(kTextMruCleared), {{"cleared", true}});
        });
    });
}

}  // namespace pst::cli
