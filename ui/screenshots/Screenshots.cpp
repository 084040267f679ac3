// Renders the main window, connected to the virtual terminal with the download tool open,
// to PNG files in the folder given as the argument.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <iostream>

#include "sim/SimServer.h"
#include "ui/CMainFrame.h"
#include "ui/CToolApp.h"
#include "ui/CToolTreeView.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool Save(QWidget& widget, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (!widget.grab().save(path)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: mv215pst-screenshots FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QTemporaryDir work;
    if (!work.isValid()) return 1;

    pst::sim::SimServer terminal({});
    const std::string link = work.filePath(QStringLiteral("terminal")).toStdString();
    terminal.Start(link);

    pst::ToolAppOptions options;
    options.home = work.filePath(QStringLiteral("home")).toStdString();
    options.portOverride = link;
    options.runtimeFolder = work.filePath(QStringLiteral("run"));
    pst::CToolApp tool;
    if (!tool.InitInstance(options)) return 1;
    pst::CMainFrame& frame = *tool.MainFrame();
    frame.showNormal();
    frame.resize(1024, 680);

    const bool identified = WaitUntil(
        [&] { return frame.PaneText(pst::CMainFrame::kPaneEsn) != QStringLiteral("ESN: XXX"); },
        15000);
    if (!identified) std::cerr << "the virtual terminal did not answer\n";
    frame.TreeView()->setCurrentItem(frame.TreeView()->Root()->child(0));
    QCoreApplication::processEvents();

    const bool saved = Save(frame, out, QStringLiteral("main-window.png"));
    tool.ExitInstance();
    terminal.Stop();
    return identified && saved ? 0 : 1;
}
