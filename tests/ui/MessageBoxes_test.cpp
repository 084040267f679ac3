/*
 * Checks what the message box helpers show, log and return. Most tests put a MessageBoxRecorder in
 * front, which keeps each request and answers at once, so no box waits for a click. The helpers
 * that take table numbers can show nothing and do not log, whereas the resource helpers show and
 * log their text. The last test leaves the recorder out and clicks a real QMessageBox from a
 * timer.
 */
#include "ui/MessageBoxes.h"

#include <fcntl.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "res/StringResources.h"
#include "ui/UiTestSupport.h"

namespace pst {

class MessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh home gives each test its own operation log, which the logging tests search.
    void init() {
        m_home = std::make_unique<test::TestHome>();
        m_environment = std::make_unique<test::TestEnvironment>(*m_home);
    }
    void cleanup() {
        m_environment.reset();
        m_home.reset();
    }

    void TextNumberZeroShowsNothing() {
        MessageBoxRecorder boxes;
        QCOMPARE(ShowTextMessage(nullptr, 0, 0, kMbOk), kIdNone);
        QVERIFY(boxes.Requests().empty());
    }

    void MissingTextShowsNothing() {
        MessageBoxRecorder boxes;
        // 424242 has no entry in the text table; kIdNone tells the caller that no box was shown.
        QCOMPARE(ShowTextMessage(nullptr, 424242, 0, kMbIconError), kIdNone);
        QCOMPARE(ShowGivenTextMessage(nullptr, "", 20018, kMbOk), kIdNone);
        QVERIFY(boxes.Requests().empty());
    }

    void TextTableTextsAndCaptions_data() {
        QTest::addColumn<int>("caption");
        QTest::addColumn<QString>("expectedCaption");
        QTest::newRow("title") << 0 << QStringLiteral("MV215 PST Tool");
        QTest::newRow("numbered") << 20018 << QStringLiteral("Error");
    }
    void TextTableTextsAndCaptions() {
        QFETCH(int, caption);
        QFETCH(QString, expectedCaption);
        // The answer given here comes back for every box that has no queued answer.
        MessageBoxRecorder boxes(kIdYes);
        QCOMPARE(ShowTextMessage(nullptr, 20016, caption, kMbYesNo | kMbIconQuestion), kIdYes);
        QCOMPARE(boxes.Requests().size(), size_t{1});
        const MessageBoxRequest& shown = boxes.Requests().front();
        QCOMPARE(QString::fromStdString(shown.text), test::TextOf(20016));
        // Without this, a text missing from the table could compare equal to another failed
        // lookup.
        QVERIFY(!shown.text.empty());
        QCOMPARE(QString::fromStdString(shown.caption), expectedCaption);
        QCOMPARE(shown.style, uint32_t{kMbYesNo | kMbIconQuestion});
    }

    void LastErrorTextIsTheSystemsWords() {
        MessageBoxRecorder boxes;
        // Fails on purpose to set errno to ENOENT. Nothing that may change errno can go between
        // this and the next call, which turns it into the C library's English message.
        QVERIFY(::open("/nonexistent-folder/file", O_RDONLY) < 0);
        ShowTextMessage(nullptr, kLastErrorText, 0, kMbIconError);
        QCOMPARE(boxes.Requests().size(), size_t{1});
        QCOMPARE(boxes.Requests()[0].text, std::string("No such file or directory"));
        QCOMPARE(boxes.Requests()[0].caption, std::string("MV215 PST Tool"));
    }

    // The resource helpers always show the box and log its text; 159 and 174 are the title.
    void ResourceHelpersLogAndPickTheirCaption() {
        MessageBoxRecorder boxes;
        ShowResourceMessage(nullptr, 156, 159, kMbOk);
        ShowResourceMessage(nullptr, 569, 577, kMbIconWarning);
        ShowResourceMessageCaption(nullptr, 147, "Given caption", kMbOk);
        ShowGivenTextResourceCaption(nullptr, "given text", 174, kMbIconError);
        ShowGivenTextResourceCaption(nullptr, "", 133, kMbIconError);

        // Text and caption of each box in the order of the calls above; 577 gives Warning and 133
        // gives Error.
        const std::vector<std::pair<std::string, std::string>> expected{
            {std::string(StringResource(156)), "MV215 PST Tool"},
            {"Failed to initialize the COM library!", "Warning"},
            {std::string(StringResource(147)), "Given caption"},
            {"given text", "MV215 PST Tool"},
            {"", "Error"},
        };
        // Compared first, so that the loop cannot index past the recorded requests.
        QCOMPARE(boxes.Requests().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(boxes.Requests()[i].text, expected[i].first);
            QCOMPARE(boxes.Requests()[i].caption, expected[i].second);
        }
        const QStringList log = m_home->OperationLog();
        QVERIFY2(log.contains(QString::fromStdString(std::string(StringResource(156)))),
                 qPrintable(log.join('\n')));
        QVERIFY(log.contains(QStringLiteral("given text")));
        QVERIFY(log.contains(QStringLiteral("Failed to initialize the COM library!")));
    }

    void TextTableHelpersDoNotLog() {
        MessageBoxRecorder boxes;
        ShowGivenTextMessage(nullptr, "not for the log", 0, kMbOk);
        // Shows that the box did appear, so the missing log line is not just a missing box.
        QCOMPARE(boxes.Requests().size(), size_t{1});
        QVERIFY(!m_home->OperationLog().contains(QStringLiteral("not for the log")));
    }

    void RecorderAnswersInTurnAndRestoresThePresenterBefore() {
        MessageBoxRecorder outer(kIdOk);
        {
            MessageBoxRecorder inner(kIdNo);
            // Queued answers go first: "a" gets kIdYes, then "b" falls back to the recorder's own
            // kIdNo.
            inner.QueueAnswer(kIdYes);
            QCOMPARE(ShowGivenTextMessage(nullptr, "a", 0, kMbYesNo), kIdYes);
            QCOMPARE(ShowGivenTextMessage(nullptr, "b", 0, kMbYesNo), kIdNo);
        }
        QCOMPARE(ShowGivenTextMessage(nullptr, "c", 0, kMbOk), kIdOk);
        // Only "c" arrived here; "a" and "b" went to the inner recorder alone.
        QCOMPARE(outer.Requests().size(), size_t{1});
    }

    // Without a recorder the box is a real QMessageBox; its button becomes the result.
    void RealBoxMapsStyleAndAnswer() {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // The call below blocks until the box is answered, so the timer is set beforehand and
        // fires inside the box's own event loop. The values are copied out because the box is
        // closed by the time they are compared.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            // Ends the box's event loop, and the helper turns the button into kIdNo.
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(ShowGivenTextMessage(nullptr, "Go on?", 0, kMbYesNo | kMbIconQuestion), kIdNo);
        QCOMPARE(title, QStringLiteral("MV215 PST Tool"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(buttons, int(QMessageBox::Yes | QMessageBox::No));
    }

private:
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::TestEnvironment> m_environment;
};

}  // namespace pst

// Provides the QApplication that the real box in the last test needs.
QTEST_MAIN(pst::MessageBoxesTest)
#include "MessageBoxes_test.moc"
