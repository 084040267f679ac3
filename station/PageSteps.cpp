#include "station/PageSteps.h"

#include <algorithm>

#include "logging/TempFile.h"
#include "servpara/OthersTransfer.h"
#include "servpara/PageFileTransfer.h"
#include "servpara/ServParaCodes.h"
#include "station/IniEntries.h"

namespace pst::station {
void PageSteps::Write(Page page, const std::string& file) {
    PageFileTransfer pages(m_control, m_spc);
    switch (page) {
        case Page::kNam: {
            // Only the NAMs the file has a section for are written; the others keep theirs.
            // Each NAM's write sets the current NAM too; a file without a NAM sets it alone.
            NamPageModel model;
            const ImportResult result = model.ImportFile(file);
            std::vector<size_t> nams;
            for (size_t nam = 0; nam < NamPageModel::kNamCount; ++nam)
                if (result.Holds(kNamSections[nam])) nams.push_back(nam);
            if (nams.empty() && result.Holds("SERVICE_PARA"))  // CURR_NAM, the page's one key there
                pages.WriteCurrentNam(file);
            else
                pages.WriteNams(file, nams);
            break;
        }
        case Page::kMip:
            pages.WriteMip(file);
            break;
        case Page::kOthers:
            pages.WriteOthers(file);
            break;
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
    PageFileTransfer pages(m_control, m_spc);
    switch (page) {
        case Page::kNam: {
            NamPageModel model;
            pages.ReadNams(model, {0, 1});
            return model.ExportFile(out);
        }
        case Page::kMip: {
            MipPageModel model;
            pages.ReadMip(model);
            return model.ExportFile(out);
        }
        case Page::kOthers: {
            OthersPageModel model;
            pages.ReadOthers(model);
            return model.ExportFile(out);
        }
    }
    return false;
}

namespace {

// Keys of the Others file that the write keeps on this side: USE_EMERGENCY_CODE is the page's
// own switch, held by no NV item, and with it at 0 the emergency codes are not sent either.
bool StaysOnTheHost(Page page, const IniListing& file, const IniEntry& entry) {
    if (page != Page::kOthers) return false;
    if (UpperName(entry.key) == "USE_EMERGENCY_CODE") return true;
    if (UpperName(entry.key) != "EMERGENCY_CODES") return false;
    const auto use = std::find_if(file.entries.begin(), file.entries.end(), [&](const IniEntry& e) {
        return e.section == entry.section && UpperName(e.key) == "USE_EMERGENCY_CODE";
    });
    return use != file.entries.end() && use->value == "0";
}

}  // namespace

std::vector<std::string> PageSteps::Compare(Page page, const std::string& file) {
    const TempFile readBack("mv215pst-readback", ".hcp");
    if (!readBack.IsMade() || !Export(page, readBack.Path())) throw kErrFileNotFound;
    std::string problem;
    const auto wanted = ListIni(file, problem);
    const auto held = ListIni(readBack.Path(), problem);
    if (!wanted || !held) throw kErrFileNotFound;
    std::vector<std::string> differ;
    for (const auto& entry : wanted->entries) {
        // An empty value gives nothing (a channel of 1023 stands for it), so there is nothing to
        // hold.
        if (entry.value.empty() || StaysOnTheHost(page, *wanted, entry)) continue;
        const auto found = std::find_if(
            held->entries.begin(), held->entries.end(),
            [&](const IniEntry& e) { return e.section == entry.section && e.key == entry.key; });
        if (found == held->entries.end() || found->value != entry.value)
            differ.push_back(entry.section + "/" + entry.key);
    }
    return differ;
}

}  // namespace pst::station
