#include "ui/FileDialogs.h"

#include <QFileDialog>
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
                path = QFileDialog::getOpenFileName(request.owner, QString(), QString(),
                                                    request.filter);
                break;
            case FileDialogRequest::Kind::kSave:
                path = QFileDialog::getSaveFileName(request.owner, QString(), QString(),
                                                    request.filter);
                break;
            case FileDialogRequest::Kind::kHcpExport: {
                CHcpFileDialog dialog(request.owner, request.filter);
                if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                    path = dialog.selectedFiles().first();
                break;
            }
        }
        if (path.isEmpty()) return std::nullopt;
        return U8(path);
    }
};

FileDialogPresenter*& CurrentPresenter() {
    static FileDialogPresenter* presenter = nullptr;
    return presenter;
}

}  // namespace

std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
    static QtPresenter real;
    FileDialogPresenter* presenter = CurrentPresenter() ? CurrentPresenter() : &real;
    return presenter->Present(request);
}

FileDialogPresenter* SetFileDialogPresenter(FileDialogPresenter* presenter) {
    return std::exchange(CurrentPresenter(), presenter);
}

FileDialogRecorder::FileDialogRecorder() : m_previous(SetFileDialogPresenter(this)) {}

FileDialogRecorder::~FileDialogRecorder() { SetFileDialogPresenter(m_previous); }

std::optional<std::string> FileDialogRecorder::Present(const FileDialogRequest& request) {
    m_requests.push_back(request);
    if (m_answers.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(m_answers.front());
    m_answers.erase(m_answers.begin());
    return answer;
}

}  // namespace pst
