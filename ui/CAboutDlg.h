#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}

namespace pst {

// The About box: the tool's title, the configured software version and the maker's page.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxVersionLength = 99;

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    QString VersionText() const;

private:
    std::unique_ptr<Ui::CAboutDlg> m_ui;
};

}  // namespace pst
