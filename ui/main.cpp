/*
 * Starts the GUI program. main parses the command line and answers help, version and usage errors
 * before a QApplication exists, then checks for a display. After that it blocks the stop signals,
 * creates the application and runs the event loop between InitInstance and ExitInstance of
 * CToolApp. The exit code is 2 for a wrong command line, 1 for a missing display or a failed
 * start, and otherwise 0 or what ExitInstance returns.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "ui/CToolApp.h"
#include "ui/StopSignals.h"

namespace {

// The program's options, and the few of Qt's own a technician may give (taken by Qt).
struct Options {
    QCommandLineOption home{QStringLiteral("home"),
                            QStringLiteral("The tool's home folder (ToolCfg.ini, texts, logs)."),
                            QStringLiteral("DIR")};
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral("Run against the virtual terminal (mv215pst-sim) instead of hardware.")};
    QCommandLineOption quitAfter{
        QStringLiteral("quit-after"),
        QStringLiteral("Quit by itself after MS milliseconds (for smoke tests)."),
        QStringLiteral("MS")};
    // Declared so that the parser accepts them; QApplication later reads them from argv itself.
    QCommandLineOption platform{QStringLiteral("platform"), QString(), QStringLiteral("NAME")};
    QCommandLineOption display{QStringLiteral("display"), QString(), QStringLiteral("DISPLAY")};
    QCommandLineOption style{QStringLiteral("style"), QString(), QStringLiteral("STYLE")};
};

void SetUp(QCommandLineParser& parser, Options& options) {
    parser.setApplicationDescription(QStringLiteral(
        "MV215 PST: service and firmware download for CDMA fixed-wireless terminals."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.home);
    parser.addOption(options.simulate);
    parser.addOption(options.quitAfter);
    for (QCommandLineOption* qtOwn : {&options.platform, &options.display, &options.style}) {
        // Set before addOption, because the parser keeps its own copy of the option.
        qtOwn->setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(*qtOwn);
    }
}

// Without a display the window cannot open; said in one line instead of Qt's abort.
bool HasDisplay(const QCommandLineParser& parser, const Options& options) {
    // The option wins over the environment variable, as it does in Qt.
    QString platform = parser.isSet(options.platform) ? parser.value(options.platform)
                                                      : qEnvironmentVariable("QT_QPA_PLATFORM");
    // Drops the plugin's arguments: "vnc:size=800x600" leaves "vnc".
    platform = platform.section(QLatin1Char(':'), 0, 0);
    // An empty name leaves the choice to Qt and is treated as needing a display, like xcb and
    // wayland.
    if (!platform.isEmpty() && platform != QLatin1String("xcb") &&
        !platform.startsWith(QLatin1String("wayland")))
        return true;  // offscreen, vnc and the like need none
    return parser.isSet(options.display) || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void Print(std::FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("mv215pst"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PST_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    // The command line is read before Qt needs a display: help, version and a wrong option
    // are answered on any console.
    QCommandLineParser parser;
    Options options;
    SetUp(parser, options);
    // parse only reports errors, whereas process would need an application object and exit by
    // itself.
    if (!parser.parse(arguments)) {
        Print(stderr, QStringLiteral("mv215pst: %1\n\n").arg(parser.errorText()));
        Print(stderr, parser.helpText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Print(stdout, QStringLiteral("mv215pst %1\n").arg(QStringLiteral(PST_VERSION)));
        return 0;
    }
    bool quitAfterValid = true;
    // toInt clears the flag for text that is no number or does not fit an int; 0 is accepted.
    const int quitAfterMs = parser.isSet(options.quitAfter)
                                ? parser.value(options.quitAfter).toInt(&quitAfterValid)
                                : 0;
    if (!quitAfterValid || quitAfterMs < 0) {
        std::fputs("mv215pst: --quit-after takes a number of milliseconds\n", stderr);
        return 2;
    }
    if (!HasDisplay(parser, options)) {
        std::fputs(
            "mv215pst: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not "
            "set); start it on the desktop, or use mv215pst-cli on this console\n",
            stderr);
        return 1;
    }

    // Comes before QApplication, which may start threads that must inherit the mask.
    pst::StopSignals::Block();
    QApplication application(argc, argv);
    pst::ToolAppOptions toolOptions;
    toolOptions.home = parser.value(options.home).toStdString();
    toolOptions.simulate = parser.isSet(options.simulate);

    // A signal that arrived since Block is still pending and is read once the event loop runs.
    pst::StopSignals stopSignals;
    // Declared after the application, so it is destroyed before it.
    pst::CToolApp tool;
    if (!tool.InitInstance(toolOptions)) return tool.StartFailed() ? 1 : 0;
    // Asks whether the option was given, not for its value, so that 0 quits as soon as the event
    // loop runs.
    if (parser.isSet(options.quitAfter))
        QTimer::singleShot(quitAfterMs, &application, &QCoreApplication::quit);
    application.exec();
    return tool.ExitInstance();
}
