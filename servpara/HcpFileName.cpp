/*
 * Decides from a path's extension whether it names an .hcp file, and completes names that have
 * none.
 */
#include "servpara/HcpFileName.h"

#include <unistd.h>

#include <optional>

namespace pst {
namespace {

// Only the last path part counts, so "/a.b/file" has no extension. "file." has an empty one, which
// still counts as present, so nothing is appended.
std::optional<std::string_view> Extension(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace

bool HasFileExtension(std::string_view path) { return Extension(path).has_value(); }

bool IsHcpPath(std::string_view path) {
    auto ext = Extension(path);
    if (!ext || ext->size() != 3) return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return lower((*ext)[0]) == 'h' && lower((*ext)[1]) == 'c' && lower((*ext)[2]) == 'p';
}

std::string CompleteHcpPath(std::string_view path) {
    std::string completed(path);
    if (!HasFileExtension(path)) completed += ".hcp";
    return completed;
}

bool AsksBeforeOverwrite(std::string_view chosenPath) {
    // Checks the completed path: choosing "x" asks when "x.hcp" exists.
    return !HasFileExtension(chosenPath) &&
           ::access(CompleteHcpPath(chosenPath).c_str(), F_OK) == 0;
}

}  // namespace pst
