/*
 * Builds the About box: constant texts and the icon from resources, the version from the
 * configuration file.
 */
#include "ui/CAboutDlg.h"

#include "logging/AppFolder.h"
#include "logging/ToolConfig.h"
#include "res/StringResources.h"
#include "ui/CMainFrame.h"
#include "ui/UiText.h"
#include "ui_CAboutDlg.h"

namespace pst {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(new Ui::CAboutDlg) {
    m_ui->setupUi(this);
    setWindowTitle(Q(kToolTitle));
    m_ui->appIcon->setPixmap(QIcon(QStringLiteral(":/icons/app.png")).pixmap(48, 48));
    // The limit only shortens: 120 characters become 99, while an empty version stays empty.
    m_ui->softVersion->setText(Q(ReadSoftVersion(ConfigFilePath()).substr(0, kMaxVersionLength)));
    const QString url = QString::fromLatin1(CMainFrame::kHomePageUrl);
    m_ui->homePageLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
}

// The unique_ptr can delete the form only where Ui::CAboutDlg is complete, as it is here.
CAboutDlg::~CAboutDlg() = default;

QString CAboutDlg::VersionText() const { return m_ui->softVersion->text(); }

}  // namespace pst
