/*
 * Routes file dialog requests to a replaceable presenter and remembers a folder for each purpose.
 * ShowFileDialog fills in the start folder, asks the installed presenter or the real Qt one, and
 * stores the folder of the answer. FileDialogRecorder installs itself for its lifetime and answers
 * from a queue, so recorded answers pass through the same folder memory as real ones.
 */
#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <map>
#include <utility>

#include "ui/CHcpFileDialog.h"
#include "ui/UiText.h"

namespace pst {
namespace {

class QtPresenter : public FileDialogPresenter {
public:
    std::optional<std::string> Present(const FileDialogRequest& request) override {
        QString path;
        switch (request.kind) {
            case FileDialogRequest::Kind::kOpen:
                path = QFileDialog::getOpenFileName(request.owner, QString(), request.startFolder,
                                                    request.filter);
                break;
            case FileDialogRequest::Kind::kSave:
                path = QFileDialog::getSaveFileName(request.owner, QString(), request.startFolder,
                                                    request.filter);
                break;
            case FileDialogRequest::Kind::kHcpExport: {
                CHcpFileDialog dialog(request.owner, request.filter);
                if (!request.startFolder.isEmpty()) dialog.setDirectory(request.startFolder);
                if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                    path = dialog.selectedFiles().first();
                break;
            }
        }
        // Qt reports a cancelled dialog as an empty path.
        if (path.isEmpty()) return std::nullopt;
        return U8(path);
    }
};

// Returns a reference to the pointer so that SetFileDialogPresenter can exchange it in place; null
// stands for the real dialogs.
FileDialogPresenter*& CurrentPresenter() {
    static FileDialogPresenter* presenter = nullptr;
    return presenter;
}

}  // namespace

// The folder last chosen for each purpose, for this run.
std::map<QString, QString>& LastFolders() {
    static std::map<QString, QString> folders;
    return folders;
}

std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
    static QtPresenter real;
    FileDialogPresenter* presenter = CurrentPresenter() ? CurrentPresenter() : &real;
    FileDialogRequest asked = request;
    // A start folder given by the caller wins over the remembered one. On the first request for a
    // purpose the lookup adds an empty entry, which leaves the start folder empty.
    if (!asked.purpose.isEmpty() && asked.startFolder.isEmpty())
        asked.startFolder = LastFolders()[asked.purpose];
    std::optional<std::string> path = presenter->Present(asked);
    // A cancel keeps the old folder. Choosing /data/a.hcp for "hcp" stores /data, and the next
    // "hcp" request starts there.
    if (path && !asked.purpose.isEmpty())
        LastFolders()[asked.purpose] = QFileInfo(Q(*path)).absolutePath();
    return path;
}

FileDialogPresenter* SetFileDialogPresenter(FileDialogPresenter* presenter) {
    return std::exchange(CurrentPresenter(), presenter);
}

FileDialogRecorder::FileDialogRecorder() : m_previous(SetFileDialogPresenter(this)) {}

// Puts back the presenter found at construction, so nested recorders must end in reverse order.
FileDialogRecorder::~FileDialogRecorder() { SetFileDialogPresenter(m_previous); }

std::optional<std::string> FileDialogRecorder::Present(const FileDialogRequest& request) {
    m_requests.push_back(request);
    // An empty queue cancels; a queued nullopt cancels too, but is used up like another answer.
    if (m_answers.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(m_answers.front());
    m_answers.erase(m_answers.begin());
    return answer;
}

}  // namespace pst
