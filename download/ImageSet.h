#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "download/DloadConfig.h"
#include "download/ImageFile.h"

namespace pst {

// What a download's images say of the terminal they are for, read from their headers.
struct ImageSet {
    std::string hardware;
    std::string appVersion;            // of the application images
    std::string otherVersion;          // of every other image; empty when there is none
    std::vector<uint16_t> headerCrcs;  // of each image as it was checked, in list order
};

// Why the images cannot be sent, in words with the way out. `image` is the listed image whose
// file is missing or unusable; null when the list is empty or the images disagree.
struct ImageSetFault {
    std::string message;
    const DloadFileEntry* image = nullptr;
};

// Checks the listed images of `config` as far as no terminal is needed: listed, present,
// usable, of one hardware identity, one application version and one version for the others.
// `beforeEach` runs before each image is opened and may throw to stop the check. `file` keeps
// its header buffer from one check to the next.
std::variant<ImageSet, ImageSetFault> ReadImageSet(const DloadConfig& config, ImageFile& file,
                                                   const std::function<void()>& beforeEach = {});

// Image names and versions compare without regard to case.
bool SameText(std::string_view a, std::string_view b);
// The two images that carry the application; every other image is an other image.
bool IsApplicationImage(std::string_view fileName);

}  // namespace pst
