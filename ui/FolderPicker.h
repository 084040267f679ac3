#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace pst {

// A folder browser as a tool window opens it.
struct FolderRequest {
    QWidget* owner = nullptr;
    QString title;
    QString start;  // the folder selected when it opens
};

// Shows the request and returns the chosen folder, nothing when the user cancels.
using FolderPicker = std::function<std::optional<QString>(const FolderRequest&)>;

// Asks the user for a folder through the current picker (the system's folder dialog unless
// one was set).
std::optional<QString> PickFolder(const FolderRequest& request);

// Replaces the picker (an empty one: the system's) and returns the previous one; tests answer
// the browser through it.
FolderPicker SetFolderPicker(FolderPicker picker);

}  // namespace pst
