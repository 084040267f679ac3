#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace pst {

// A file dialog a window asks for. The filter is in Qt's form, e.g. "hcp files(*.hcp)".
struct FileDialogRequest {
    enum class Kind {
        kOpen,       // an existing file
        kSave,       // a file to create or replace, with the overwrite prompt
        kHcpExport,  // the parameter file export, with the ".hcp" rules
    };
    QWidget* owner = nullptr;
    Kind kind = Kind::kOpen;
    QString filter;
    // What the file is for ("hcp", "prl"): the dialog opens in the folder last chosen for it.
    QString purpose;
    QString startFolder;  // filled by ShowFileDialog

    static FileDialogRequest For(QWidget* owner, Kind kind, QString filter, QString purpose) {
        FileDialogRequest request;
        request.owner = owner;
        request.kind = kind;
        request.filter = std::move(filter);
        request.purpose = std::move(purpose);
        return request;
    }
};

// The path the user chose, or nothing when the dialog was cancelled. Call on the GUI thread.
std::optional<std::string> ShowFileDialog(const FileDialogRequest& request);

// Answers the file dialogs.
class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    virtual std::optional<std::string> Present(const FileDialogRequest& request) = 0;
};

// Replaces the presenter (none: the real dialogs) and returns the previous one.
FileDialogPresenter* SetFileDialogPresenter(FileDialogPresenter* presenter);

// Answers the dialogs without showing them while it lives: records each request and answers
// with the next queued answer, else cancels.
class FileDialogRecorder : public FileDialogPresenter {
public:
    FileDialogRecorder();
    ~FileDialogRecorder() override;
    FileDialogRecorder(const FileDialogRecorder&) = delete;
    FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

    void QueueAnswer(std::optional<std::string> path) { m_answers.push_back(std::move(path)); }
    const std::vector<FileDialogRequest>& Requests() const { return m_requests; }
    std::optional<std::string> Present(const FileDialogRequest& request) override;

private:
    FileDialogPresenter* m_previous;
    std::vector<std::optional<std::string>> m_answers;
    std::vector<FileDialogRequest> m_requests;
};

}  // namespace pst
