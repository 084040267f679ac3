/*
 * Puts its own overwrite question in front of the base dialog's accept, because the completed path
 * can differ from the one typed. Only a Yes, or a choice that needs no question, reaches
 * QFileDialog::accept.
 */
#include "ui/CHcpFileDialog.h"

#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "servpara/HcpFileName.h"
#include "ui/MessageBoxes.h"
#include "ui/ServParaMessages.h"
#include "ui/UiText.h"

namespace pst {

CHcpFileDialog::CHcpFileDialog(QWidget* parent, const QString& filter)
    : QFileDialog(parent, QString(), QString(), filter) {
    // The check below runs in this dialog's accept, which a platform dialog would bypass.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
}

void CHcpFileDialog::accept() {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty()) {
        const std::string path = U8(chosen.first());
        if (AsksBeforeOverwrite(path)) {
            const std::string question =
                SafeFormat(TextTable::Instance().Text(kTextAskOverwrite), {CompleteHcpPath(path)});
            // Any answer but Yes returns before the base accept, so the dialog stays open and the
            // name can still be changed.
            if (ShowGivenTextMessage(this, question, kCaptionConfirmOverwrite,
                                     kMbYesNo | kMbIconWarning) != kIdYes)
                return;
        }
    }
    QFileDialog::accept();
}

}  // namespace pst
