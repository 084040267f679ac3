/*
 * Opens each listed image in turn, takes the identity, version and CRC from its header and stops
 * at the first fault. The expected texts come from the images themselves: a non-empty text found
 * first becomes the measure for the later ones. Application images and the others are held to
 * separate versions but to one hardware identity. A fault may point into the config's file list,
 * so the config must outlive it.
 */
#include "download/ImageSet.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "download/DloadWords.h"
#include "download/ImageLayout.h"
#include "download/ReadOnlyFile.h"

namespace pst {

using namespace dload_words;

bool SameText(std::string_view a, std::string_view b) {
    // Texts of different length are never equal. The bytes are taken as unsigned because tolower
    // is undefined for negative values.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool IsApplicationImage(std::string_view fileName) {
    return SameText(fileName, "amsshd.bin") || SameText(fileName, "amss.bin");
}

std::variant<ImageSet, ImageSetFault> ReadImageSet(const DloadConfig& config, ImageFile& file,
                                                   const std::function<void()>& beforeEach) {
    if (config.fileList.empty())
        return ImageSetFault{
            Words(kTextNoImagesListed, {FileListKey(config.dloadType), config.homeConfigPath,
                                        std::to_string(config.dloadType)})};
    const std::string& folder = config.filesFolder;
    std::error_code ec;
    // Listing the folder needs read permission, reaching the files in it needs search permission.
    // No single image is to blame here, so the fault names the first one listed.
    if (!std::filesystem::is_directory(folder, ec) || ::access(folder.c_str(), R_OK | X_OK) != 0)
        return ImageSetFault{Words(kTextFolderMissing, {folder}), &config.fileList.front()};
    ImageSet set;
    // The image that set each expected text, to name both sides of a disagreement.
    std::string hardwareFrom, appFrom, otherFrom;
    for (const auto& entry : config.fileList) {
        // The image before this one is already closed, so a throw from here leaves no file open
        // from an earlier round.
        if (beforeEach) beforeEach();
        const std::string path = ImageFilePath(folder, entry.fileName);
        if (!file.Open(path)) {
            // A dangling link is missing too; a loop of links is not.
            if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found)
                return ImageSetFault{Words(kTextImageMissing, {path}), &entry};
            const auto failure = file.LastFailure();
            // WhyNotOpened tries the path again and returns nothing if it opens by now; the
            // general name of the failure then stands in.
            const std::string why = failure == ImageFile::Failure::kCannotOpen
                                        ? ReadOnlyFile::WhyNotOpened(path)
                                        : std::string();
            return ImageSetFault{
                Words(kTextImageDamaged,
                      {path, why.empty() ? std::string(FailureName(failure)) : why}),
                &entry};
        }
        // Zeroed, so that a short read leaves texts that end instead of stray bytes.
        uint8_t header[image::kCheckedHeaderSize] = {};
        file.Rewind();
        file.Read(header);
        const std::string version =
            image::HeaderText(header, image::kVersionOffset, image::kVersionSize);
        const std::string identity =
            image::HeaderText(header, image::kHardwareOffset, image::kHardwareSize);
        set.headerCrcs.push_back(file.HeaderCrc());
        // Closed before the comparisons, so a return for a disagreement leaves nothing open.
        file.Close();
        if (set.hardware.empty()) {
            set.hardware = identity;
            hardwareFrom = entry.fileName;
        }
        const bool application = IsApplicationImage(entry.fileName);
        // References, so that the lines below fill and check the pair of the image's own group.
        std::string& expected = application ? set.appVersion : set.otherVersion;
        std::string& expectedFrom = application ? appFrom : otherFrom;
        if (expected.empty()) {
            expected = version;
            expectedFrom = entry.fileName;
        }
        // An image that has just set the expected text is compared with itself and passes.
        if (!SameText(identity, set.hardware))
            return ImageSetFault{Words(kTextHardwareDiffers,
                                       {entry.fileName, identity, hardwareFrom, set.hardware})};
        if (!SameText(version, expected))
            return ImageSetFault{
                Words(kTextVersionsDiffer, {entry.fileName, version, expectedFrom, expected})};
    }
    return set;
}

}  // namespace pst
