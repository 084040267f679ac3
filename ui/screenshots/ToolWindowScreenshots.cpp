// Renders the download tool in the middle of a download into the virtual terminal, the port
// settings tool and the log settings tool to PNG files in the folder given as the argument.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "download/ImageFileWriter.h"
#include "sim/SimServer.h"
#include "ui/CMV215DloadDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CTextProgressCtrl.h"
#include "ui/CToolApp.h"
#include "ui/CToolTreeView.h"
#include "ui/MessageBoxes.h"
#include "ui/ToolRegistry.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHardware = "MV215_HW_A";
// Written into the image files and also set as the terminal's next versions, so both sides of the
// download name the same release.
constexpr const char* kNewApp = "MV215_APP_V2.00";
constexpr const char* kNewOther = "MV215_OTHER_V2.00";

// Alternates between testing done and running the event loop. The 50 ms limit brings control back
// to the test even when events keep coming; the result is false only when done fails and the time
// is up.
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

void WriteText(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on hand for whoever
    // opens the file next.
    std::ofstream(path, std::ios::binary) << text;
}

// Two USB serial ports in a sysfs tree of their own, so the port list is the same everywhere.
void FakePorts(const fs::path& sysfs) {
    for (const char* name : {"ttyUSB0", "ttyUSB1"}) {
        const fs::path entry = sysfs / "class/tty" / name;
        // name[6] is the port's digit: ttyUSB1 becomes 1-1:1.1, which gives each port its own
        // interface folder.
        const fs::path usb = sysfs / "devices/usb1/1-1" / (std::string("1-1:1.") + name[6]);
        fs::create_directories(entry);
        fs::create_directories(usb / name);
        // The target is made relative to entry, the folder holding the link, so it resolves inside
        // this tree.
        fs::create_directory_symlink(fs::relative(usb / name, entry), entry / "device");
        WriteText(usb / "interface", "USB Serial Port\n");
    }
    // Has to happen before the tool starts; the last argument replaces a value already set.
    setenv("PST_SYSFS_ROOT", sysfs.c_str(), 1);
}

// The file names have to match DLOAD_FILE_LIST2 in Config. boot.bin carries the other version, the
// two remaining images the application version. Returns false at the first file that cannot be
// written.
bool MakeImages(const fs::path& folder) {
    fs::create_directories(folder);
    struct Image {
        const char* name;
        size_t size;
        const char* version;
    };
    for (const Image& image :
         {Image{"boot.bin", 4000, kNewOther}, Image{"amsshd.bin", 24000, kNewApp},
          Image{"amss.bin", 16000, kNewApp}}) {
        const std::vector<uint8_t> data(image.size, 0x5A);
        if (!pst::ImageFileWriter({kHardware, image.version, 0})
                 .Write((folder / image.name).string(), data))
            return false;
    }
    return true;
}

// Selects download type 2, Full, and lists boot.bin, amsshd.bin and amss.bin for it. The port
// given here is only the one in the settings file; the tool's link is set through portOverride.
std::string Config(const fs::path& images, const std::string& port) {
    return "[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\nCOM_DEVICE=" + port +
           "\n[LOGGERS]\nLOG_DIR=\nRACE_LOG_FILTER=3\nMAX_TRACE_LOG_NUM=30\n"
           "MAX_TRACE_LOG_FILE_LENGTH=52428800\nOPR_LOG_FILE_EXPIRE=30\n"
           "[DOWNLOADER]\nDLOAD_TYPES=|1|Application|2|Full|\nDLOAD_TYPE=2\n"
           "DLOAD_FILES_FOLDER=" +
           images.string() +
           "\nDLOAD_FILE_LIST1=|4|amsshd.bin|5|amss.bin|\n"
           "DLOAD_FILE_LIST2=|1|boot.bin|4|amsshd.bin|5|amss.bin|\n"
           "DLOAD_AUTO_BACKUP_RESTORE=1\nDLOAD_HIDDEN_OPTS=SHOW\n";
}

// Makes the tool current through the tree, then fetches its window from the registry. It needs a
// running tool, as the registry is used without a check; the result is null when no tool is
// current.
QWidget* OpenTool(pst::CMainFrame& frame, int index) {
    frame.TreeView()->setCurrentItem(frame.TreeView()->Root()->child(index));
    QCoreApplication::processEvents();
    pst::ITool* tool = pst::ToolRegistry::Existing()->Current();
    return tool ? tool->GetWindow() : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: mv215pst-tool-screenshots FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const fs::path root = work.path().toStdString();
    FakePorts(root / "sys");
    if (!MakeImages(root / "images")) return 1;
    // WriteText creates no folders, so home is made before the settings are written.
    fs::create_directories(root / "home");
    // The port tool shows the first listed port; the link goes to the virtual terminal.
    WriteText(root / "home/ToolCfg.ini", Config(root / "images", "/dev/ttyUSB0"));
    const std::string link = (root / "terminal").string();

    // Paced like a serial line, so the download lasts a few seconds.
    pst::sim::SimOptions simOptions;
    // At ten bits a byte the 44000 bytes of images take about 3.8 seconds at this rate, which
    // leaves time to catch the bar on its way.
    simOptions.baud = 115200;
    simOptions.state.nextAppVersion = kNewApp;
    simOptions.state.nextOtherVersion = kNewOther;
    pst::sim::SimServer terminal(std::move(simOptions));
    terminal.Start(link);

    pst::ToolAppOptions options;
    options.home = (root / "home").string();
    options.runtimeFolder = work.filePath(QStringLiteral("run"));
    options.portOverride = link;
    pst::CToolApp tool;
    if (!tool.InitInstance(options)) return 1;
    // Stays in scope for the rest of main, so boxes raised by the download are answered without a
    // person.
    pst::MessageBoxRecorder boxes;
    pst::CMainFrame& frame = *tool.MainFrame();
    frame.showNormal();
    frame.resize(1024, 680);

    // ok starts as the terminal's answer, so a timeout here also decides the exit code.
    bool ok = WaitUntil(
        [&] {
            return tool.Control().GetTerminalState() == pst::TerminalStateMonitor::kApplication;
        },
        15000);
    if (!ok) std::cerr << "the virtual terminal did not answer\n";

    auto* download = dynamic_cast<pst::CMV215DloadDlg*>(OpenTool(frame, 0));
    auto* bar = download ? download->findChild<pst::CTextProgressCtrl*>() : nullptr;
    // No download is started on a terminal that did not answer. The settings tools are rendered
    // either way.
    if (ok && download && bar) {
        download->findChild<QPushButton*>(QStringLiteral("download"))->click();
        // Saves only once the bar has reached 40; after a minute without that the picture is left
        // out.
        ok = WaitUntil([&] { return bar->GetPos() >= 40; }, 60000) &&
             Save(*download, out, QStringLiteral("download-tool.png"));
        // Waits for the end of the download even when the picture failed, because ok is tested
        // last. The tool is thus not switched or closed halfway, unless the minute runs out.
        ok = WaitUntil([&] { return !download->Model().Downloading(); }, 60000) && ok;
    }
    // 2 and 3 are positions in the tool tree, as is the 0 used for the download tool.
    for (const auto& [index, name] :
         {std::pair{2, "port-settings-tool.png"}, std::pair{3, "log-settings-tool.png"}}) {
        QWidget* window = OpenTool(frame, index);
        ok = window && Save(*window, out, QString::fromLatin1(name)) && ok;
    }
    // The tool shuts down before the terminal it is linked to.
    tool.ExitInstance();
    terminal.Stop();
    return ok ? 0 : 1;
}
