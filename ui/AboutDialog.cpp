/*
 * Fills the About box once, in its constructor, from the configuration file and fixed resources.
 */
#include "ui/AboutDialog.h"

#include "logging/AppFolder.h"
#include "logging/ToolConfig.h"
#include "res/StringResources.h"
#include "ui/CMainFrame.h"
#include "ui/UiText.h"
#include "ui_AboutDialog.h"

namespace pst {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::AboutDialog) {
    m_ui->setupUi(this);
    setWindowTitle(Q(kToolTitle));
    m_ui->appIcon->setPixmap(QIcon(QStringLiteral(":/icons/app.png")).pixmap(48, 48));
    // A short or empty version passes unchanged; only what follows the first 99 characters is
    // dropped.
    m_ui->softVersion->setText(Q(ReadSoftVersion(ConfigFilePath()).substr(0, kMaxVersionLength)));
    const QString url = QString::fromLatin1(CMainFrame::kHomePageUrl);
    m_ui->homePageLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
}

// Defined here because deleting m_ui needs the complete Ui::AboutDialog type.
AboutDialog::~AboutDialog() = default;

QString AboutDialog::VersionText() const { return m_ui->softVersion->text(); }

}  // namespace pst
