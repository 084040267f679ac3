#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string_view>

#include "ui/CToolApp.h"
#include "ui/StopSignals.h"

namespace {

// Whether the program is only asked for its help or version: answered without a display.
bool AsksOnlyForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "--version" ||
            arg == "-v")
            return true;
    }
    return false;
}

void NameTheProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("mv215pst"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PST_VERSION));
}

}  // namespace

int main(int argc, char** argv) {
    const bool textOnly = AsksOnlyForText(argc, argv);
    std::optional<QCoreApplication> textApplication;
    std::optional<QApplication> windowApplication;
    if (textOnly) {
        textApplication.emplace(argc, argv);
    } else {
        pst::StopSignals::Block();
        windowApplication.emplace(argc, argv);
    }
    NameTheProgram();
    QCoreApplication& application = textOnly ? *textApplication : *windowApplication;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "MV215 PST: service and firmware download for CDMA fixed-wireless terminals."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(
        QStringLiteral("home"),
        QStringLiteral("The tool's home folder (ToolCfg.ini, texts, logs)."),
        QStringLiteral("DIR"));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run against the virtual terminal (mv215pst-sim) instead of hardware."));
    const QCommandLineOption quitAfter(
        QStringLiteral("quit-after"),
        QStringLiteral("Quit by itself after MS milliseconds (for smoke tests)."),
        QStringLiteral("MS"));
    parser.addOption(home);
    parser.addOption(simulate);
    parser.addOption(quitAfter);
    parser.process(application);
    bool quitAfterValid = true;
    const int quitAfterMs =
        parser.isSet(quitAfter) ? parser.value(quitAfter).toInt(&quitAfterValid) : 0;
    if (!quitAfterValid || quitAfterMs < 0) {
        std::fputs("mv215pst: --quit-after takes a number of milliseconds\n", stderr);
        return 2;
    }

    pst::ToolAppOptions options;
    options.home = parser.value(home).toStdString();
    options.simulate = parser.isSet(simulate);

    pst::StopSignals stopSignals;
    pst::CToolApp tool;
    if (!tool.InitInstance(options)) return tool.StartFailed() ? 1 : 0;
    if (parser.isSet(quitAfter))
        QTimer::singleShot(quitAfterMs, &application, &QCoreApplication::quit);
    application.exec();
    return tool.ExitInstance();
}
