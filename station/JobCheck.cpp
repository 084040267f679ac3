/*
 * Examines a job's files without talking to a terminal, describes its steps and fingerprints its
 * contents. CheckJob gathers problem texts in one vector and goes on after a finding, so one call
 * can report on the download, the pages and the PRL together. DescribeJob and JobHash both take
 * their image paths from JobImages, so the images shown are the images hashed. Each page file
 * passes through the same template, with the page's model and its own extra needs plugged in.
 */
#include "station/JobCheck.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "CoreCode/ErrorText.h"
#include "download/DloadConfig.h"
#include "download/DloadSettings.h"
#include "download/DloadTask.h"
#include "download/ImageFile.h"
#include "download/ImageSet.h"
#include "servpara/HcpFileName.h"
#include "servpara/MipPageModel.h"
#include "servpara/NamPageModel.h"
#include "servpara/OthersPageModel.h"
#include "servpara/PrlFile.h"
#include "station/DownloadConfig.h"
#include "station/IniEntries.h"

namespace pst::station {
namespace {

// A forced download takes its file list from the full type whatever type the job names.
int ImageListType(const DownloadStep& step) { return step.force ? kFullDloadType : step.type; }

std::optional<std::vector<std::string>> ImageNames(const DownloadStep& step,
                                                   const std::string& configPath) {
    DloadSettings settings;
    if (!settings.SetPath(configPath)) return std::nullopt;
    return settings.ReadFileNames(ImageListType(step));
}

// The checks the download makes before it asks the terminal anything, on the settings it
// would run with.
void CheckDownload(const DownloadStep& step, const std::string& configPath,
                   std::vector<std::string>& problems) {
    try {
        // The temporary copy lives until the try block is left, so the early return below removes
        // it too. It holds the job's own type even when forced; the force flag reaches Load as a
        // separate argument.
        const DownloadConfig settings(configPath, step);
        DloadConfig config;
        if (!config.Load(settings.Path(), step.force)) {
            // The message names the home file, because the copy that was actually loaded is gone
            // by the time anyone reads it.
            problems.push_back(configPath + ": " + config.problem);
            return;
        }
        ImageFile file;
        // ReadImageSet returns either its result or an ImageSetFault. Only the fault matters here;
        // what was read is dropped.
        if (const auto read = ReadImageSet(config, file);
            const auto* fault = std::get_if<ImageSetFault>(&read))
            problems.push_back(fault->message + " (code " + std::to_string(kDloadImageCheck) + ")");
    } catch (const JobError& e) {
        problems.emplace_back(e.what());
    }
}

// What a page file must hold besides valid values: nothing, or the words for what it lacks.
using PageNeeds = std::function<std::string(const IniListing&)>;

bool HasSection(const IniListing& listing, std::string_view section) {
    return std::any_of(listing.sections.begin(), listing.sections.end(),
                       [section](const IniSection& s) { return s.name == section; });
}

bool HasKey(const IniListing& listing, std::string_view section, std::string_view key) {
    return std::any_of(listing.entries.begin(), listing.entries.end(),
                       [&](const IniEntry& e) { return e.section == section && e.key == key; });
}

// A NAM is written only from its own section, the current NAM from CURR_NAM alone, as params
// write takes them.
std::string NamNeeds(const IniListing& listing) {
    // Any one of the three is enough. A bare NAM section header counts even without keys, while
    // SERVICE_PARA must really hold CURR_NAM. Names are compared in upper case, as ListIni stores
    // them.
    return HasSection(listing, "NAM_0") || HasSection(listing, "NAM_1") ||
                   HasKey(listing, "SERVICE_PARA", "CURR_NAM")
               ? ""
               : "no NAM_0 or NAM_1 section and no SERVICE_PARA CURR_NAM";
}

// The MIP page is written whole: a file without its settings would clear them.
std::string MipNeeds(const IniListing& listing) {
    return HasKey(listing, "SERVICE_PARA", "MIP_MODE") ? ""
                                                       : "no MIP settings (SERVICE_PARA MIP_MODE)";
}

// A page file must be a parameter file whose every value its page takes.
template <typename Model>
void CheckPageFile(const std::string& path, const char* page, const PageNeeds& needs,
                   std::vector<std::string>& problems) {
    if (!IsHcpPath(path)) {
        problems.push_back(path + ": a " + page + " file must be a .hcp parameter file");
        return;
    }
    std::string problem;
    const auto listing = ListIni(path, problem);
    // The listing comes before the import so that a malformed line is reported with its number.
    // ListIni's text already starts with the path, so it is passed on as it is.
    if (!listing) {
        problems.push_back(problem);
        return;
    }
    // The Others page passes an empty function, and calling that would throw, hence the test. A
    // lack found here does not end the check: the import still runs, so refused values are
    // reported in the same pass.
    if (needs) {
        if (const std::string lack = needs(*listing); !lack.empty())
            problems.push_back(path + ": holds " + lack + " for the " + page + " page");
    }
    Model model;
    const ImportResult result = model.ImportFile(path);
    if (!result.opened) {
        problems.push_back(path + ": cannot be read");
        return;
    }
    if (result.refused.empty()) return;
    std::string keys;
    // Each key brings its own leading space, so two refused keys read "refuses A B".
    for (const auto& key : result.refused) keys += " " + key;
    problems.push_back(path + ": the " + std::string(page) + " page refuses" + keys);
}

void AddFileHash(EVP_MD_CTX* context, const std::string& name, const std::string& path) {
    // Binary mode keeps the bytes as they lie on disk. The name is hashed with its terminating
    // zero, which marks where it ends: name "ab" with content "c" cannot give the same input as
    // name "a" with content "bc".
    std::ifstream in(path, std::ios::binary);
    // The name goes in too, so that a renamed file changes the hash.
    EVP_DigestUpdate(context, name.data(), name.size() + 1);
    char buffer[65536];
    // The last, short read fails but still delivers bytes, which gcount catches. A file of 70000
    // bytes gives 65536, then a failed read with 4464 that is still hashed, then a failed read
    // with 0 that ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(context, buffer, static_cast<size_t>(in.gcount()));
}

}  // namespace

std::vector<std::string> JobImages(const StationJob& job, const std::string& configPath) {
    std::vector<std::string> paths;
    if (!job.download) return paths;
    // Settings that cannot be read count as an empty list here, without a message; CheckDownload
    // reports such trouble through its own load. value_or returns a vector by value, which the
    // loop keeps alive until it ends.
    for (const auto& name :
         ImageNames(*job.download, configPath).value_or(std::vector<std::string>{}))
        paths.push_back(ImageFilePath(job.download->folder, name));
    return paths;
}

std::vector<std::string> CheckJob(const StationJob& job, const std::string& configPath) {
    std::vector<std::string> problems;
    if (job.download) CheckDownload(*job.download, configPath, problems);
    if (!job.nam.empty()) CheckPageFile<NamPageModel>(job.nam, "NAM", NamNeeds, problems);
    if (!job.mip.empty()) CheckPageFile<MipPageModel>(job.mip, "MIP", MipNeeds, problems);
    if (!job.others.empty())
        CheckPageFile<OthersPageModel>(job.others, "Others", PageNeeds{}, problems);
    if (!job.prl.empty()) {
        // The loaded PRL is discarded, since only the success of loading counts. Failure arrives
        // as a thrown uint32_t, and a handler for another integer type would not catch it.
        try {
            LoadPrlFile(job.prl);
        } catch (uint32_t code) {
            problems.push_back(job.prl + ": " + ErrorText(code) + " (code " + std::to_string(code) +
                               ")");
        }
    }
    return problems;
}

std::vector<std::string> DescribeJob(const StationJob& job, const std::string& configPath) {
    std::vector<std::string> lines;
    if (job.download) {
        const auto& d = *job.download;
        std::string images;
        // Only the file names are listed, because the folder is printed once in front of them.
        for (const auto& path : JobImages(job, configPath))
            images += " " + std::filesystem::path(path).filename().string();
        lines.push_back(std::string(d.force ? "forced download" : "download") + " of type " +
                        std::to_string(d.type) + " from " + d.folder + ":" + images +
                        (d.backup ? ", with the NV backup restored afterwards" : ""));
    }
    if (!job.nam.empty()) lines.push_back("write the NAM page from " + job.nam);
    if (!job.mip.empty()) lines.push_back("write the MIP page from " + job.mip);
    if (!job.others.empty()) lines.push_back("write the Others page from " + job.others);
    if (job.table)
        lines.push_back("over those files, the row of the terminal's ESN in " + job.table->Path() +
                        " (" + std::to_string(job.table->Size()) +
                        " terminals); a terminal without a row fails");
    if (!job.prl.empty()) lines.push_back("write the PRL from " + job.prl);
    if (job.readBack) lines.push_back("read back every page written and compare it with its file");
    return lines;
}

std::string FilesHash(const std::vector<std::pair<std::string, std::string>>& files) {
    // The smart pointer frees the context also when hashing a file throws.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    for (const auto& [name, path] : files) AddFileHash(context.get(), name, path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: byte 0xa7 gives 'a' then '7'. The 32 bytes of SHA-256
        // thus make 64 characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string JobHash(const StationJob& job, const std::string& configPath) {
    // The order is fixed as job file, images, then parameter files, because the same files in
    // another order would give another hash. Each path serves as its own name, so moving a file
    // changes the hash as well.
    std::vector<std::pair<std::string, std::string>> files = {{job.path, job.path}};
    for (const auto& path : JobImages(job, configPath)) files.emplace_back(path, path);
    for (const auto& path : job.ParamFiles()) files.emplace_back(path, path);
    return FilesHash(files);
}

}  // namespace pst::station
