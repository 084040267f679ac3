#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace pst {

// The About box: the tool's title, the configured software version and the maker's page.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxVersionLength = 99;

    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    QString VersionText() const;

private:
    std::unique_ptr<Ui::AboutDialog> m_ui;
};

}  // namespace pst
