/*
 * Asks for a folder through one process-wide replaceable function, and falls back to the Qt
 * directory dialog while that function is empty.
 */
#include "ui/FolderPicker.h"

#include <QFileDialog>
#include <utility>

namespace pst {
namespace {

FolderPicker& CurrentPicker() {
    static FolderPicker picker;
    return picker;
}

std::optional<QString> SystemPicker(const FolderRequest& request) {
    const QString folder = QFileDialog::getExistingDirectory(
        request.owner, request.title, request.start, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

}  // namespace

std::optional<QString> PickFolder(const FolderRequest& request) {
    const FolderPicker& picker = CurrentPicker();
    return picker ? picker(request) : SystemPicker(request);
}

FolderPicker SetFolderPicker(FolderPicker picker) {
    // The old picker is moved out to the caller, who can hand it back later to restore it.
    return std::exchange(CurrentPicker(), std::move(picker));
}

}  // namespace pst
