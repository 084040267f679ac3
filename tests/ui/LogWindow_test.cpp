/*
 * Drives the log settings window through the whole application, with simulated clicks and edits.
 * Each test writes a config, starts the application with Start, opens the window with Open, works
 * its controls by object name and then checks the message boxes, the stored keys, the logger and
 * the operation log. A window that accepts Apply or Cancel closes, which shows as a current tool
 * index of -1; one that refuses stays current. Start has to come before Open, and Open before any
 * access to a control.
 */
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <memory>

#include "logging/AppFolder.h"
#include "logging/Logger.h"
#include "ui/CLogSettingsDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CNumberEdit.h"
#include "ui/CToolApp.h"
#include "ui/FolderPicker.h"
#include "ui/ToolRegistry.h"
#include "ui/ToolWindowTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {
namespace {

// Position of the window in the tool registry, used both to open it and to check that it is still
// the current one.
constexpr int kLogTool = 3;
// Upper limit for a window to close; the waits end as soon as the condition holds.
constexpr int kWaitMs = 5000;

}  // namespace

class LogWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs all rows on one test object, so everything a test could have changed is made
    // anew here. The application is only constructed; it starts in Start, once the config is
    // written.
    void init() {
        m_home = std::make_unique<test::TestHome>();
        m_app = std::make_unique<CToolApp>();
        m_options.home = m_home->PathText();
        m_options.runtimeFolder = m_home->Folder(QStringLiteral("run"));
        // Names a port that does not exist in the fresh home, so the tests do not depend on a
        // connected device.
        m_options.portOverride = m_home->File(QStringLiteral("no-such-port")).toStdString();
        m_boxes = std::make_unique<test::BoxAnswerer>();
    }
    // The reverse of init: the application goes while the home its options point to still exists.
    void cleanup() {
        m_boxes.reset();
        m_app.reset();
        m_home.reset();
    }

    void ShowsTheLoggersSettings_data() {
        QTest::addColumn<QByteArray>("loggers");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("remain");
        QTest::newRow("defaults") << QByteArray() << "No Record"
                                  << "30"
                                  << "50"
                                  << "30 Days";
        QTest::newRow("50 MB") << QByteArray(
                                      "MAX_TRACE_LOG_FILE_LENGTH=52428800\n"
                                      "RACE_LOG_FILTER=3\nOPR_LOG_FILE_EXPIRE=180\n")
                               << "Tx&Rx Data"
                               << "30"
                               << "50"
                               << "180 Days";
        // 1000 bytes is under one megabyte and shows as 1, the lowest value the edit takes.
        QTest::newRow("1000 bytes")
            << QByteArray("MAX_TRACE_LOG_FILE_LENGTH=1000\nMAX_TRACE_LOG_NUM=2\n") << "No Record"
            << "2"
            << "1"
            << "30 Days";
        // Filter 7 and 45 days match no entry of their lists, so both boxes show nothing instead
        // of a wrong choice.
        QTest::newRow("45 days") << QByteArray("OPR_LOG_FILE_EXPIRE=45\nRACE_LOG_FILTER=7\n") << ""
                                 << "30"
                                 << "50"
                                 << "";
    }
    void ShowsTheLoggersSettings() {
        QFETCH(QByteArray, loggers);
        QFETCH(QString, type);
        QFETCH(QString, count);
        QFETCH(QString, length);
        QFETCH(QString, remain);
        QVERIFY(Start("[LOGGERS]\n" + loggers));
        QVERIFY(Open());
        QCOMPARE(Edit("logFolder")->text(), m_home->File(QStringLiteral("log")));
        QCOMPARE(Box("traceType")->currentText(), type);
        QCOMPARE(Edit("traceCount")->text(), count);
        QCOMPARE(Edit("traceLength")->text(), length);
        QCOMPARE(Box("expiry")->currentText(), remain);
        // Filling the controls changes their texts, but must not count as an edit by the user;
        // otherwise leaving the window would ask about changes nobody made.
        QVERIFY(!m_window->Model().IsModified());
        QVERIFY(m_home->OperationLog().contains(Named(10004)));
    }

    // The limits are those of the model: 2 to 50 files and 1 to 1000 megabytes, tested on the edge
    // and one step beyond it.
    void NumberEditsKeepTheirRanges() {
        QVERIFY(Start("[LOGGERS]\n"));
        QVERIFY(Open());
        const auto* count = m_window->findChild<CNumberEdit*>(QStringLiteral("traceCount"));
        const auto* length = m_window->findChild<CNumberEdit*>(QStringLiteral("traceLength"));
        QVERIFY(count && length);
        QVERIFY(count->RangeCheck(QStringLiteral("2"), true));
        QVERIFY(count->RangeCheck(QStringLiteral("50"), true));
        QVERIFY(!count->RangeCheck(QStringLiteral("51"), true));
        QVERIFY(!count->RangeCheck(QStringLiteral("1"), true));
        QVERIFY(length->RangeCheck(QStringLiteral("1000"), true));
        QVERIFY(!length->RangeCheck(QStringLiteral("1001"), true));
        QVERIFY(!length->RangeCheck(QStringLiteral("0"), true));
    }

    void ApplyWithoutChangeSavesNothing() {
        // 45 days cannot be shown in the list, so a save from the controls could lose it.
        const QByteArray config = "[LOGGERS]\nOPR_LOG_FILE_EXPIRE=45\n";
        QVERIFY(Start(config));
        QVERIFY(Open());
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        QFile file(QString::fromStdString(ConfigFilePath()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte by byte: a save would show even if it only added keys with their default
        // values.
        QCOMPARE(file.readAll(), config);
        QVERIFY(m_boxes->Texts().isEmpty());
        QVERIFY(m_home->OperationLog().contains(Named(10005)));
    }

    void TracingSwitchedOnStartsATraceFile() {
        QVERIFY(Start("[LOGGERS]\nRACE_LOG_FILTER=0\nOPR_LOG_FILE_EXPIRE=45\n"));
        QVERIFY(TraceFiles().isEmpty());
        QVERIFY(Open());
        // The position in the list is also the filter number that is stored, here 1.
        Box("traceType")->setCurrentIndex(1);
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        // The file comes with the first record.
        QVERIFY(TraceFiles().isEmpty());
        const uint8_t packet[] = {0x4B, 0x01};
        QVERIFY(Logger::Instance().TraceSend(packet));
        QCOMPARE(TraceFiles().size(), 1);
        QCOMPARE(Stored("RACE_LOG_FILTER"), std::optional<std::string>("1"));
        // No remain time chosen: 45 stays.
        QCOMPARE(Stored("OPR_LOG_FILE_EXPIRE"), std::optional<std::string>("45"));
        QCOMPARE(Logger::Instance().GetSettings().oprLogExpireDays, 45);
        QVERIFY(m_boxes->Texts().isEmpty());
    }

    void EmptyFolderIsRefused() {
        QVERIFY(Start("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n"));
        QVERIFY(Open());
        Edit("logFolder")->clear();
        // A valid change beside the empty folder; the 9 checked at the end shows that it was not
        // stored on its own.
        Edit("traceCount")->setText(QStringLiteral("12"));
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QCOMPARE(m_boxes->Texts(), QStringList({test::TextOf(22005)}));
        QCOMPARE(m_boxes->Requests().front().caption, test::TextOf(20018).toStdString());
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbIconInformation});
        // A close that was only queued would run here, so the check that follows really proves
        // that the window stays.
        QCoreApplication::processEvents();
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), kLogTool);
        QCOMPARE(Stored("MAX_TRACE_LOG_NUM"), std::optional<std::string>("9"));
    }

    // The folder is refused with its reason; the window stays and logging goes on.
    void FolderThatCannotBeMadeIsRefused() {
        QVERIFY(Start("[LOGGERS]\n"));
        QVERIFY(Logger::Instance().IsEnabled());
        QVERIFY(Open());
        const QString blocked = m_home->File(QStringLiteral("blocked"));
        // A file stands where the parent folder would have to be, so the folder below it cannot be
        // created.
        test::WriteBytes(blocked.toStdString(), "a file, not a folder");
        Edit("logFolder")->setText(blocked + "/log");
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QCOMPARE(m_boxes->Texts().size(), 1);
        // The text is a format; the part before its first % is fixed and can be compared, while
        // the rest is filled in with the folder and the reason.
        QVERIFY(m_boxes->Texts().front().startsWith(test::TextOf(22008).section('%', 0, 0)));
        QVERIFY(m_boxes->Texts().front().contains(blocked + "/log"));
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbIconError});
        QCoreApplication::processEvents();
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), kLogTool);
        QVERIFY(Logger::Instance().IsEnabled());
        QCOMPARE(Stored("LOG_DIR"), std::optional<std::string>());
        // The operation log gets the same text as the box, and gets it in the old folder, which
        // shows that logging went on.
        QVERIFY(m_home->OperationLog().contains(m_boxes->Texts().front()));
    }

    // A count the number edit let through while typing is refused on Apply, not stored.
    void CountBelowTheMinimumIsRefused() {
        QVERIFY(Start("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n"));
        QVERIFY(Open());
        // setText puts the value in without key strokes, so the check on Apply is what has to
        // catch it.
        Edit("traceCount")->setText(QStringLiteral("1"));
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QCOMPARE(m_boxes->Texts(), QStringList({test::TextOf(22006)}));
        QCoreApplication::processEvents();
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), kLogTool);
        QCOMPARE(Stored("MAX_TRACE_LOG_NUM"), std::optional<std::string>("9"));
        QCOMPARE(Logger::Instance().GetSettings().traceFileCount, 9);
    }

    void FolderPickerFillsTheFolder() {
        QVERIFY(Start("[LOGGERS]\n"));
        QVERIFY(Open());
        const QString chosen = m_home->Folder(QStringLiteral("elsewhere"));
        QList<FolderRequest> asked;
        const FolderPicker previous = SetFolderPicker([&](const FolderRequest& request) {
            asked << request;
            return std::optional<QString>(chosen);
        });
        QTest::mouseClick(Button("chooseFolder"), Qt::LeftButton);
        // The picker is global and refers to local variables of this test. It is put back before
        // the first check, since a failed check returns from the test at once.
        SetFolderPicker(previous);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.front().title, test::TextOf(22001));
        QCOMPARE(asked.front().start, m_home->File(QStringLiteral("log")));
        QCOMPARE(Edit("logFolder")->text(), chosen);
        // A folder set by the picker counts as a change just like a typed one; without that, Apply
        // would save nothing.
        QVERIFY(m_window->Model().IsModified());
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        QCOMPARE(Stored("LOG_DIR"), std::optional<std::string>(chosen.toStdString()));
        // The logger has moved to the new folder at once, and already has an operation log there.
        QVERIFY(!QDir(chosen).entryList({QStringLiteral("Opr*.log")}, QDir::Files).isEmpty());
    }

    void UnappliedChangeIsOfferedOnLeaving_data() {
        QTest::addColumn<bool>("apply");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    // Both answers let the user leave: the other tool opens either way, and the answer only
    // decides whether 12 is stored or 9 stays.
    void UnappliedChangeIsOfferedOnLeaving() {
        QFETCH(bool, apply);
        QVERIFY(Start("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n"));
        QVERIFY(Open());
        // Has to be set before Choose, because the question comes up while the tools are being
        // switched.
        m_boxes->SetAnswer([&](const MessageBoxRequest&) { return apply ? kIdYes : kIdNo; });
        Edit("traceCount")->setText(QStringLiteral("12"));
        Choose(0);
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), 0);
        QCOMPARE(m_boxes->Texts(), QStringList({test::TextOf(22004)}));
        QCOMPARE(m_boxes->Requests().front().caption, test::TextOf(20019).toStdString());
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbYesNo | kMbIconQuestion});
        QCOMPARE(Stored("MAX_TRACE_LOG_NUM"), std::optional<std::string>(apply ? "12" : "9"));
        QVERIFY(m_home->OperationLog().contains(Named(10005)));
    }

    // Cancel drops the edit without the question that switching to another tool would raise.
    void CancelForgetsTheChanges() {
        QVERIFY(Start("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n"));
        QVERIFY(Open());
        Edit("traceCount")->setText(QStringLiteral("12"));
        QTest::mouseClick(Button("cancel"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        QVERIFY(m_boxes->Texts().isEmpty());
        QCOMPARE(Stored("MAX_TRACE_LOG_NUM"), std::optional<std::string>("9"));
    }

private:
    // The config must be in the home before InitInstance, which starts the logger from it. The
    // result is returned so that the test itself can stop on a failure.
    bool Start(const QByteArray& config) {
        m_home->WriteConfig(config);
        return m_app->InitInstance(m_options);
    }
    void Choose(int index) { test::ChooseTool(*m_app->MainFrame(), index); }
    // Keeps the window for Widget and also returns it, so a window that did not open fails the
    // QVERIFY of the caller instead of a later lookup.
    CLogSettingsDlg* Open() {
        m_window = test::OpenToolWindow<CLogSettingsDlg>(*m_app->MainFrame(), kLogTool);
        return m_window;
    }
    template <typename W>
    W* Widget(const char* name) const {
        // Finds by type and object name together; a wrong name or type ends the whole test program
        // with the name in the message, rather than going on with a null pointer.
        W* widget = m_window->findChild<W*>(QString::fromLatin1(name));
        if (!widget) qFatal("no widget %s", name);
        return widget;
    }
    QComboBox* Box(const char* name) const { return Widget<QComboBox>(name); }
    QLineEdit* Edit(const char* name) const { return Widget<QLineEdit>(name); }
    QPushButton* Button(const char* name) const { return Widget<QPushButton>(name); }
    // Reads the file itself, so a value only the logger holds is not taken for stored.
    std::optional<std::string> Stored(const char* key) const {
        return test::StoredKey(ConfigFilePath(), "LOGGERS", key);
    }
    QStringList TraceFiles() const {
        return QDir(m_home->File(QStringLiteral("log")))
            .entryList({QStringLiteral("Trace*")}, QDir::Files);
    }
    // Builds the operation log line as the window writes it, with the tool name in place of %s:
    // 10004 is expected after opening and 10005 after leaving.
    static QString Named(int64_t format) {
        return test::TextOf(format).replace("%s", test::TextOf(CLogSettingsDlg::kToolName));
    }

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<CToolApp> m_app;
    std::unique_ptr<test::BoxAnswerer> m_boxes;
    ToolAppOptions m_options;
    // Not owned here. It keeps its old value after a test, so it is valid only once Open has set
    // it for the current one.
    CLogSettingsDlg* m_window = nullptr;
};

}  // namespace pst

QTEST_MAIN(pst::LogWindowTest)
#include "LogWindow_test.moc"
