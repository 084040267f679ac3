#pragma once

#include <QFileDialog>

namespace pst {

// The save dialog of a parameter file export. A name without extension is saved with ".hcp"
// appended; when that file exists the dialog asks before it goes on, and No keeps it open. A
// name with an extension gets the dialog's own overwrite prompt.
class CHcpFileDialog : public QFileDialog {
    Q_OBJECT

public:
    CHcpFileDialog(QWidget* parent, const QString& filter);

    void accept() override;
};

}  // namespace pst
