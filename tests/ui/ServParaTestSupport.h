#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "CoreCode/MainControl.h"
#include "support/LockedTerminal.h"
#include "ui/CServParaDlg.h"
#include "ui/FileDialogs.h"
#include "ui/GuiDispatcher.h"
#include "ui/MessageBoxes.h"
#include "ui/TerminalAccess.h"
#include "ui/UiTestSupport.h"

namespace pst::test {

inline constexpr const char* kTerminalSpc = "123456";
inline constexpr int kReadyWaitMs = 15000;

// The locked terminal of a test home folder.
class ParamTerminal : public LockedTerminal {
public:
    ParamTerminal(const TestHome& home, sim::FaultOptions faults = {}, const Adjust& adjust = {},
                  const Tune& tune = {})
        : LockedTerminal(home.Folder(QStringLiteral("line")).toStdString() + "/terminal",
                         home.Folder(QStringLiteral("line")).toStdString() + "/state.json",
                         kTerminalSpc, std::move(faults), adjust, tune) {}

    // The value bytes of an item (after its index byte for an item with copies).
    std::vector<uint8_t> Item(uint16_t item, int index = -1) const {
        const sim::NvData data = State().nv.Items().at({item, index});
        return std::vector<uint8_t>(data.begin() + (index < 0 ? 0 : 1), data.end());
    }
    sim::Prl Prl() const { return State().prl; }
};

// The service parameter window on the virtual terminal, in a fresh home folder, with its
// message boxes and file dialogs answered by the test.
class ServParaWindow {
public:
    explicit ServParaWindow(sim::FaultOptions faults = {}, const ParamTerminal::Adjust& adjust = {},
                            const QByteArray& paramFile = {}, const ParamTerminal::Tune& tune = {})
        : m_terminal(m_home, std::move(faults), adjust, tune) {
        if (!paramFile.isEmpty()) WriteFile(ParamPath(), paramFile);
        m_control.SetTiming(FastTiming());
        m_control.Port().SetOverride(m_terminal.Link());
        m_control.Init();
        m_window = std::make_unique<CServParaDlg>(
            TerminalAccess(m_control, m_dispatcher,
                           [this](int result) { results.push_back(result); }),
            ParamPath().toStdString(), nullptr);
        m_window->show();
    }
    ~ServParaWindow() {
        m_window.reset();
        m_control.Uninit();
    }

    // Waits for the status poll to find the terminal and passes its result to the window.
    bool WaitReady() {
        const bool ready = QTest::qWaitFor(
            [this] { return m_control.GetTerminalState() == TerminalStateMonitor::kApplication; },
            kReadyWaitMs);
        Notification status =
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kApplication, nullptr);
        m_window->HandleEvent(status);
        return ready;
    }

    CServParaDlg& Window() { return *m_window; }
    const TestHome& Home() const { return m_home; }
    const ParamTerminal& Terminal() const { return m_terminal; }
    ParamTerminal& Terminal() { return m_terminal; }
    MainControl& Control() { return m_control; }
    QString ParamPath() const { return m_home.File(QStringLiteral("ServPara.dat")); }

    // A widget of the window, or of `scope` within it (the two NAM pages have the same
    // controls).
    template <class Widget = QWidget>
    Widget* Find(const char* name, const QObject* scope = nullptr) const {
        const QObject* parent = scope ? scope : m_window.get();
        Widget* widget = parent->findChild<Widget*>(QString::fromLatin1(name));
        if (!widget) qFatal("no widget %s", name);
        return widget;
    }
    // The page of NAM 1 (0) or NAM 2 (1).
    QWidget* NamPage(int nam) const { return Find(nam == 0 ? "namPage1" : "namPage2"); }
    QLineEdit* Edit(const char* name, const QObject* scope = nullptr) const {
        return Find<QLineEdit>(name, scope);
    }
    QAbstractButton* Button(const char* name) const { return Find<QAbstractButton>(name); }
    void Click(const char* name) const { Button(name)->click(); }
    void SetSpc(const char* spc) const { Edit("spcEdit")->setText(QString::fromLatin1(spc)); }
    void SelectPage(int page) const { Find<QTabWidget>("tabs")->setCurrentIndex(page); }
    // Types into an edit as the user does, after clearing it.
    void Type(QLineEdit* edit, const QString& text) const {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // The text and caption of each box shown, as "text|caption".
    QStringList Shown() const {
        QStringList shown;
        for (const MessageBoxRequest& r : boxes.Requests())
            shown << QString::fromStdString(r.text + "|" + r.caption);
        return shown;
    }
    static QString Box(int64_t text, int64_t caption) {
        return TextOf(text) + QLatin1Char('|') + TextOf(caption);
    }

    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MessageBoxRecorder boxes{kIdOk};
    FileDialogRecorder dialogs;
    std::vector<int> results;  // the result codes handed to the application's display

private:
    TestHome m_home;
    TestEnvironment m_environment{m_home};
    ParamTerminal m_terminal;
    GuiDispatcher m_dispatcher;
    MainControl m_control;
    std::unique_ptr<CServParaDlg> m_window;
};

}  // namespace pst::test
