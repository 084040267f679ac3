// Renders the tool's windows to PNG files in the folder given as the argument: the main window
// with the download tool open, the download tool in the middle of a download, the port and log
// settings tools, and the service parameter tool's pages read from the terminal. Each scene
// runs the tool against a virtual terminal of its own.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "download/ImageFileWriter.h"
#include "sim/FactoryNv.h"
#include "sim/SimServer.h"
#include "ui/CMV215DloadDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CTextProgressCtrl.h"
#include "ui/CToolApp.h"
#include "ui/CToolTreeView.h"
#include "ui/MessageBoxes.h"
#include "ui/ToolRegistry.h"
#include "ui/ToolWindow.h"

namespace {

namespace fs = std::filesystem;

// These indexes are child positions under the root of the tool tree. OpenTool hands them to
// child(), so they must follow the order in which the tree lists its tools.
constexpr int kDownloadTool = 0;
constexpr int kServParaTool = 1;
constexpr int kPortSettingsTool = 2;
constexpr int kLogSettingsTool = 3;

constexpr const char* kHardware = "MV215_HW_A";
// The two versions are used on both sides of the download: MakeImages writes them into the image
// files, and ToolWindowScene sets them as the terminal's next versions. Change them here so the
// two stay in step.
constexpr const char* kNewApp = "MV215_APP_V2.00";
constexpr const char* kNewOther = "MV215_OTHER_V2.00";

// Polls done on the calling thread and runs the Qt event loop between polls, so timers, sockets
// and repaints go on while a scene waits. The condition is tested before the deadline, so one that
// already holds gives true even with a timeout of 0. One slow event handler can stretch the wait
// past timeoutMs.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once. The parent folder has to exist already, since ofstream creates none.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Two USB serial ports in a sysfs tree of their own, so the port list is the same everywhere.
void FakePorts(const fs::path& sysfs) {
    for (const char* name : {"ttyUSB0", "ttyUSB1"}) {
        const fs::path entry = sysfs / "class/tty" / name;
        // Character 6 of the name is its digit, so ttyUSB0 gets the interface folder 1-1:1.0 and
        // ttyUSB1 gets 1-1:1.1.
        const fs::path usb = sysfs / "devices/usb1/1-1" / (std::string("1-1:1.") + name[6]);
        fs::create_directories(entry);
        fs::create_directories(usb / name);
        // A relative link resolves from the folder that holds it, hence the path is worked out
        // from entry: ../../../devices/usb1/1-1/1-1:1.0/ttyUSB0 for the first port. Both ends are
        // created beforehand. The interface file then lies one level above the link's target.
        fs::create_directory_symlink(fs::relative(usb / name, entry), entry / "device");
        WriteText(usb / "interface", "USB Serial Port\n");
    }
    // Set before a tool starts, and replaces a value inherited from the shell. setenv copies the
    // string, so sysfs need not outlive the call.
    setenv("PST_SYSFS_ROOT", sysfs.c_str(), 1);
}

// The tool in its own home folder, linked to its own virtual terminal.
class Stage {
public:
    // Only prepares: nothing runs until Start. The home folder exists from here on, which lets a
    // scene put a ToolCfg.ini in it before the tool comes up.
    Stage(const fs::path& root, pst::sim::SimOptions terminal)
        : m_root(root), m_terminal(std::move(terminal)) {
        fs::create_directories(root / "home");
    }
    ~Stage() {
        // The tool leaves first, while its terminal is still running. ExitInstance is called only
        // after an InitInstance that succeeded.
        if (m_started) m_tool.ExitInstance();
        m_terminal.Stop();
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Starts the terminal and the tool and waits until the tool sees the terminal's application.
    bool Start(QSize size) {
        const std::string link = (m_root / "terminal").string();
        // The same path is given to the terminal as its link and to the tool as its port, which is
        // what joins the two.
        m_terminal.Start(link);
        pst::ToolAppOptions options;
        options.home = (m_root / "home").string();
        options.runtimeFolder = QString::fromStdString((m_root / "run").string());
        options.portOverride = link;
        // Recorded before the early return, so the destructor knows whether there is a tool to
        // shut down. When the wait below times out the tool is already running and is still closed
        // properly.
        m_started = m_tool.InitInstance(options);
        if (!m_started) return false;
        Frame().showNormal();
        Frame().resize(size);
        const bool answered = WaitUntil(
            [&] {
                return m_tool.Control().GetTerminalState() ==
                       pst::TerminalStateMonitor::kApplication;
            },
            15000);
        if (!answered) std::cerr << "the virtual terminal did not answer\n";
        return answered;
    }

    pst::CToolApp& Tool() { return m_tool; }
    // Dereferences the main frame, so call it only once InitInstance has succeeded.
    pst::CMainFrame& Frame() { return *m_tool.MainFrame(); }

    // Opens a tool as a user would, by selecting its tree item, then asks the registry which tool
    // is current. Events are processed in between so that work posted by the selection is done
    // first. Gives null when there is no registry or no current tool.
    pst::ToolWindow* OpenTool(int index) {
        Frame().TreeView()->setCurrentItem(Frame().TreeView()->Root()->child(index));
        QCoreApplication::processEvents();
        pst::ToolRegistry* registry = pst::ToolRegistry::Existing();
        pst::ITool* tool = registry ? registry->Current() : nullptr;
        return tool ? tool->GetWindow() : nullptr;
    }

private:
    fs::path m_root;
    // Members are destroyed in reverse order, so m_tool goes before the terminal it is linked to.
    pst::sim::SimServer m_terminal;
    pst::CToolApp m_tool;
    bool m_started = false;
};

class Camera {
public:
    explicit Camera(const QDir& folder) : m_folder(folder) {}

    // grab() has the widget paint itself and its children into a pixmap, so windows lying on top
    // do not show. The image format follows from the suffix of name, and an existing file is
    // overwritten.
    bool Save(QWidget& widget, const QString& name) const {
        const QString path = m_folder.filePath(name);
        if (!widget.grab().save(path)) {
            std::cerr << "cannot write " << path.toStdString() << "\n";
            return false;
        }
        std::cout << path.toStdString() << "\n";
        return true;
    }

private:
    QDir m_folder;
};

bool MainWindowScene(const fs::path& root, const Camera& camera) {
    Stage stage(root, {});
    if (!stage.Start({1024, 680})) return false;
    pst::CMainFrame& frame = stage.Frame();
    // The terminal state that Start waits for can come before the identity, so this waits until
    // the pane drops its placeholder text.
    const bool identified = WaitUntil(
        [&] { return frame.PaneText(pst::CMainFrame::kPaneEsn) != QStringLiteral("ESN: XXX"); },
        15000);
    if (!identified) std::cerr << "the terminal's identity did not show\n";
    stage.OpenTool(kDownloadTool);
    // Save stands first, so the picture is written even without an identity, while the scene still
    // reports failure.
    return camera.Save(frame, QStringLiteral("main-window.png")) && identified;
}

// Writes the three files that ToolConfig names in DLOAD_FILE_LIST2; the names must match. The
// first write that fails ends the work with false, and the scene then stops before starting the
// tool.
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

// DLOAD_TYPE=2 picks the entry called Full from DLOAD_TYPES. The list ending in 2 has all three
// images, the one ending in 1 leaves out boot.bin. Lists are number and name pairs, with a bar
// between fields and at both ends.
std::string ToolConfig(const fs::path& images, const std::string& port) {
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

bool ToolWindowScene(const fs::path& root, const Camera& camera) {
    // Paced like a serial line, so the download lasts a few seconds.
    pst::sim::SimOptions terminal;
    // The images hold 4000 + 24000 + 16000 = 44000 bytes. At ten bits a byte that is 440000 bits,
    // or about 3.8 seconds at this rate, long enough to catch the bar halfway.
    terminal.baud = 115200;
    terminal.state.nextAppVersion = kNewApp;
    terminal.state.nextOtherVersion = kNewOther;
    Stage stage(root, std::move(terminal));
    // Images and settings are in place before Start, because the tool is pointed at them through
    // its home folder.
    if (!MakeImages(root / "images")) return false;
    // The port tool shows the first listed port; the link goes to the virtual terminal.
    WriteText(root / "home/ToolCfg.ini", ToolConfig(root / "images", "/dev/ttyUSB0"));
    // Lives until the scene ends, so a message box raised during the start or the download does
    // not wait for a person.
    pst::MessageBoxRecorder boxes;
    if (!stage.Start({1024, 680})) return false;

    bool ok = false;
    auto* download = dynamic_cast<pst::CMV215DloadDlg*>(stage.OpenTool(kDownloadTool));
    auto* bar = download ? download->findChild<pst::CTextProgressCtrl*>() : nullptr;
    // Without the dialog or its bar ok stays false, yet the settings tools below are still
    // rendered.
    if (download && bar) {
        download->findChild<QPushButton*>(QStringLiteral("download"))->click();
        // The picture is taken at the first poll that finds the bar at 40 or more; if that never
        // comes within a minute, no file is written.
        ok = WaitUntil([&] { return bar->GetPos() >= 40; }, 60000) &&
             camera.Save(*download, QStringLiteral("download-tool.png"));
        // The wait stands before ok so that it runs even after a failed picture. Otherwise the
        // loop below would switch tools in the middle of a download.
        ok = WaitUntil([&] { return !download->Model().Downloading(); }, 60000) && ok;
    }
    for (const auto& [index, name] : {std::pair{kPortSettingsTool, "port-settings-tool.png"},
                                      std::pair{kLogSettingsTool, "log-settings-tool.png"}}) {
        pst::ToolWindow* window = stage.OpenTool(index);
        // ok comes last, so an earlier failure does not keep the next window from being saved.
        ok = window && camera.Save(*window, QString::fromLatin1(name)) && ok;
    }
    return ok;
}

bool ServParaScene(const fs::path& root, const Camera& camera) {
    pst::sim::SimOptions terminal;
    // Fills the terminal's NV with the factory items, so the pages have values to read.
    terminal.state.nv.ReplaceValues(pst::sim::FactoryNvItems());
    Stage stage(root, std::move(terminal));
    if (!stage.Start({1100, 760})) return false;
    pst::ToolWindow* window = stage.OpenTool(kServParaTool);
    if (!window) {
        std::cerr << "the service parameter tool did not open\n";
        return false;
    }
    pst::Notification status = pst::Notification::Decode(pst::kNotifyStatus, 0, nullptr);
    // Hands the window a status notification directly, before the first page is read.
    window->HandleEvent(status);

    // Each page read from the terminal; the boxes that say so are answered unseen.
    pst::MessageBoxRecorder boxes;
    // Entered once, before the loop, and used for the reads of all pages.
    window->findChild<QLineEdit*>(QStringLiteral("spcEdit"))->setText(QStringLiteral("000000"));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    const QString names[] = {QStringLiteral("servpara-nam.png"), QStringLiteral("servpara-mip.png"),
                             QStringLiteral("servpara-others.png")};
    bool saved = true;
    // names is indexed by tab position, so page 0 goes to servpara-nam.png. A tab added to or
    // moved in the tool needs the same change in names.
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        window->findChild<QPushButton*>(QStringLiteral("readButton"))->click();
        // click() runs directly connected slots before it returns; this also delivers what they
        // posted, so the grab shows the updated fields.
        QCoreApplication::processEvents();
        saved = camera.Save(*window, names[page]) && saved;
    }
    return saved;
}

}  // namespace

// Exit codes: 0 when all scenes succeed, 1 when one fails or there is no temporary folder, 2 for
// wrong usage.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: mv215pst-screenshots FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    // Removed with its contents when main returns, by which time each scene has destroyed its
    // Stage.
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const fs::path root = work.path().toStdString();
    FakePorts(root / "sys");

    const Camera camera(out);
    bool ok = true;
    // Scenes run one after another, each in a subfolder of its own such as main/home. The call
    // stands before ok, so a failed scene does not skip the rest.
    for (const auto& [name, scene] :
         {std::pair{"main", &MainWindowScene}, std::pair{"tools", &ToolWindowScene},
          std::pair{"servpara", &ServParaScene}})
        ok = scene(root / name, camera) && ok;
    return ok ? 0 : 1;
}
