#include "station/PageSteps.h"

#include <unistd.h>

#include <filesystem>

#include "servpara/IQuestion.h"
#include "servpara/MipTransfer.h"
#include "servpara/NamTransfer.h"
#include "servpara/OthersTransfer.h"
#include "servpara/TableTransfer.h"
#include "station/IniEntries.h"

namespace pst::station {
namespace {

// A file's values that its page did not take: the check refuses such files, so this is an
// outside change between the check and the step.
constexpr uint32_t kFileRefused = 21090;

void Import(const ImportResult& result) {
    if (!result.opened || !result.refused.empty()) throw kFileRefused;
}

// A temporary file removed at the end of the scope.
class ScratchFile {
public:
    ScratchFile() {
        std::string name =
            (std::filesystem::temp_directory_path() / "mv215pst-readback-XXXXXX.hcp").string();
        const int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) throw kFileRefused;
        ::close(fd);
        std::filesystem::remove(name);
        m_path = name;
    }
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The Others page read from the terminal, with the emergency codes shown as the page shows them.
struct OthersOnTerminal {
    OthersOnTerminal(MainControl& control, TableTransfer& table, const std::string& spc)
        : transfer(control, model) {
        model.SetChecked(OthersPageModel::Check::kEnableEcc, true);
        transfer.SetSpc(spc);
        table.ReadCurrentTable(spc, transfer);
    }
    OthersPageModel model;
    OthersTransfer transfer;
};

}  // namespace

void PageSteps::Write(Page page, const std::string& file) {
    MainControlLock lock(m_control);
    TableTransfer table(m_control);
    switch (page) {
        case Page::kNam:
            WriteNams(file);
            break;
        case Page::kMip: {
            // The shared secrets are never read back: the file's profile becomes the only one.
            MipPageModel model;
            Import(model.ImportFile(file));
            class Yes : public IQuestion {
                bool AskYesNo(uint32_t, uint32_t) override { return true; }
            } yes;
            if (!model.GetText(MipPageModel::Text::kNai).empty()) model.Add(yes);
            MipTransfer transfer(m_control, model);
            table.WriteCurrentTable(m_spc, transfer);
            break;
        }
        case Page::kOthers: {
            OthersOnTerminal others(m_control, table, m_spc);
            Import(others.model.ImportFile(file));
            others.model.SetChecked(OthersPageModel::Check::kUsePrlFile,
                                    false);  // the PRL is its own step
            table.WriteCurrentTable(m_spc, others.transfer);
            break;
        }
    }
}

// Only the NAMs the file has a section for are written; the others keep what they hold.
void PageSteps::WriteNams(const std::string& file) {
    std::string problem;
    const auto listing = ListIni(file, problem);
    if (!listing) throw kFileRefused;
    NamPageModel model;
    NamTransfer transfer(m_control, model);
    transfer.SetSpc(m_spc);
    TableTransfer table(m_control);
    std::vector<size_t> nams;
    for (size_t nam = 0; nam < NamPageModel::kNamCount; ++nam) {
        const std::string section = "NAM_" + std::to_string(nam);
        if (std::find(listing->sections.begin(), listing->sections.end(), section) ==
            listing->sections.end())
            continue;
        nams.push_back(nam);
        model.SelectTab(nam);
        table.ReadCurrentTable(m_spc, transfer);
    }
    Import(model.ImportFile(file));
    for (size_t nam : nams) {
        model.SelectTab(nam);
        table.WriteCurrentTable(m_spc, transfer);
    }
}

void PageSteps::WritePrl(const std::string& file) {
    MainControlLock lock(m_control);
    OthersPageModel model;
    OthersTransfer transfer(m_control, model);
    transfer.SetSpc(m_spc);
    transfer.WritePrl(file);
}

bool PageSteps::Export(Page page, const std::string& out) {
    MainControlLock lock(m_control);
    TableTransfer table(m_control);
    switch (page) {
        case Page::kNam: {
            NamPageModel model;
            NamTransfer transfer(m_control, model);
            transfer.SetSpc(m_spc);
            for (size_t nam = 0; nam < NamPageModel::kNamCount; ++nam) {
                model.SelectTab(nam);
                table.ReadCurrentTable(m_spc, transfer);
            }
            return model.ExportFile(out);
        }
        case Page::kMip: {
            MipPageModel model;
            MipTransfer transfer(m_control, model);
            table.ReadCurrentTable(m_spc, transfer);
            if (model.SelectRow(0)) model.Edit();
            return model.ExportFile(out);
        }
        case Page::kOthers:
            return OthersOnTerminal(m_control, table, m_spc).model.ExportFile(out);
    }
    return false;
}

std::vector<std::string> PageSteps::Compare(Page page, const std::string& file) {
    const ScratchFile readBack;
    if (!Export(page, readBack.Path())) throw kFileRefused;
    std::string problem;
    const auto wanted = ListIni(file, problem);
    const auto held = ListIni(readBack.Path(), problem);
    if (!wanted || !held) throw kFileRefused;
    std::vector<std::string> differ;
    for (const auto& entry : wanted->entries) {
        // An empty value gives nothing (a channel of 1023 stands for it), so there is nothing to
        // hold.
        if (entry.value.empty()) continue;
        const auto found = std::find_if(
            held->entries.begin(), held->entries.end(),
            [&](const IniEntry& e) { return e.section == entry.section && e.key == entry.key; });
        if (found == held->entries.end() || found->value != entry.value)
            differ.push_back(entry.section + "/" + entry.key);
    }
    return differ;
}

}  // namespace pst::station
