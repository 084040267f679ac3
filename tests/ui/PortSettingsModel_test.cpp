/*
 * Checks the logic behind the port settings without opening a window. A test writes a [PORTSET]
 * section into a fresh home folder, builds a PortSettingsModel from that file and a list of ports,
 * and looks at the box positions it loads. Apply() is then given a new selection and a callback
 * standing in for reopening the link, so a test can count the calls and choose their outcome. What
 * was saved is read back from the file itself, through Key() or ReadPortSettings(), and not from
 * the model.
 */
#include "logging/PortSettingsModel.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "logging/ToolConfig.h"
#include "support/Unprivileged.h"
#include "ui/ToolWindowTestSupport.h"
#include "ui/UiTestSupport.h"

// Lets PortSelection be a column type for addColumn() and QFETCH. The macro specializes a Qt
// template, so it must stay outside the pst namespace.
Q_DECLARE_METATYPE(pst::PortSelection)

namespace pst {
namespace {

// Two USB ports and COM2's device as this system names it.
std::vector<std::string> Ports() { return {"/dev/ttyUSB0", "/dev/ttyUSB1", ComDevicePath(2)}; }

// Reads the file anew on each call. A key stored without a value compares equal to optional(""),
// which is not the same as nullopt.
std::optional<std::string> Key(const std::string& config, const char* key) {
    return test::StoredKey(config, "PORTSET", key);
}

}  // namespace

// Each test function, and each data row, gets its own home folder from init(), so no test sees
// settings that another one saved.
class PortSettingsModelTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_home = std::make_unique<test::TestHome>();
        // The same file that TestHome::WriteConfig() fills; the model is given its full path.
        m_config = m_home->File(QStringLiteral("ToolCfg.ini")).toStdString();
    }
    void cleanup() { m_home.reset(); }

    // A PortSelection lists port type, port position and baud rate position. Port positions count
    // in Ports(): 0 is ttyUSB0, 1 is ttyUSB1, 2 is COM2's device, and -1 means that no entry is
    // selected.
    void StoredSettingsAsBoxPositions_data() {
        QTest::addColumn<QByteArray>("portSet");
        QTest::addColumn<PortSelection>("expected");
        QTest::newRow("device listed")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=2\nCOM_DEVICE=/dev/ttyUSB1\n")
            << PortSelection{1, 1, 2};
        // The device wins over the index: the box shows the port the link opens.
        QTest::newRow("device beside another index")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=2\nBAUDRATE=0\nCOM_DEVICE=/dev/ttyUSB0\n")
            << PortSelection{1, 0, 0};
        // There is no falling back to COM_NUMBER=0: a stored device that is not listed gives -1,
        // so the box does not show a port the link would not open.
        QTest::newRow("device not present")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=4\nCOM_DEVICE=/dev/ttyUSB7\n")
            << PortSelection{1, -1, 4};
        // Without a device the index stands for COM n, here COM2.
        QTest::newRow("index only")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=1\nBAUDRATE=1\n") << PortSelection{1, 2, 1};
        // Index 5 stands for COM6, whose device is not in the list.
        QTest::newRow("index of an absent port")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=5\nBAUDRATE=1\n") << PortSelection{1, -1, 1};
        // The data card's settings still show the serial boxes' stored positions.
        QTest::newRow("data card")
            << QByteArray("PORT_TYPE=0\nBAUDRATE=3\nCOM_DEVICE=@COM2\n") << PortSelection{0, 2, 3};
        // Without keys the type and the baud rate fall back to 0, but the port to -1, since 0
        // would select the first port listed.
        QTest::newRow("missing keys") << QByteArray() << PortSelection{0, -1, 0};
        // The stored numbers 2 and 9 are handed on as they are, without being forced into the
        // range of the boxes.
        QTest::newRow("out of range")
            << QByteArray("PORT_TYPE=2\nCOM_NUMBER=-1\nBAUDRATE=9\n") << PortSelection{2, -1, 9};
    }
    void StoredSettingsAsBoxPositions() {
        QFETCH(QByteArray, portSet);
        QFETCH(PortSelection, expected);
        // The rows write @COM2 where the device path belongs, because that path comes from
        // ComDevicePath() at run time.
        m_home->WriteConfig("[PORTSET]\n" + portSet.replace("@COM2", ComDevicePath(2).c_str()));
        const PortSettingsModel model(m_config, Ports());
        QCOMPARE(model.Loaded(), expected);
    }

    // BoxLeft() gets a box and the position it had when the focus left it. The stored values load
    // as {1, 1, 2}, so leaving the boxes at 1, 1 and 2 changes nothing, while baud position 1, or
    // no port at all, marks the model as modified.
    void ChangedWhenALeftBoxDiffersFromTheStoredValue() {
        m_home->WriteConfig("[PORTSET]\nPORT_TYPE=1\nBAUDRATE=2\nCOM_DEVICE=/dev/ttyUSB1\n");
        PortSettingsModel model(m_config, Ports());
        model.BoxLeft(PortSettingsModel::kPortTypeBox, 1);
        model.BoxLeft(PortSettingsModel::kComBox, 1);
        model.BoxLeft(PortSettingsModel::kBaudBox, 2);
        QVERIFY(!model.IsModified());
        model.BoxLeft(PortSettingsModel::kBaudBox, 1);
        QVERIFY(model.IsModified());
        model.ClearModified();
        QVERIFY(!model.IsModified());
        model.BoxLeft(PortSettingsModel::kComBox, -1);
        QVERIFY(model.IsModified());
    }

    // The comment line in the file would expose a rewrite that kept the keys but dropped other
    // text, so the file is compared byte for byte.
    void UnchangedApplyWritesNothingAndKeepsTheLink() {
        const QByteArray text(
            "[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\n"
            "COM_DEVICE=/dev/ttyUSB0\n; kept as it is\n");
        m_home->WriteConfig(text);
        PortSettingsModel model(m_config, Ports());
        int reconnects = 0;
        // The callback counts its calls and reports success; a count of 0 afterwards shows that
        // the link was left alone.
        QCOMPARE(model.Apply({1, 0, 0}, [&] { return ++reconnects > 0; }),
                 PortSettingsModel::ApplyResult::kUnchanged);
        QCOMPARE(reconnects, 0);
        QFile file(m_home->File(QStringLiteral("ToolCfg.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
    }

    void ChangedBaudRateIsWrittenWithThePortAndReopensTheLink() {
        m_home->WriteConfig("[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\n");
        std::vector<std::string> ports = Ports();
        // COM_NUMBER=0 without a device stands for COM1, so COM1's device must be in the list for
        // position 0 to be loaded.
        ports[0] = ComDevicePath(1);
        PortSettingsModel model(m_config, ports);
        QCOMPARE(model.Loaded(), (PortSelection{1, 0, 0}));
        int reconnects = 0;
        QCOMPARE(model.Apply({1, 0, 1}, [&] { return ++reconnects > 0; }),
                 PortSettingsModel::ApplyResult::kReconnected);
        QCOMPARE(reconnects, 1);
        QCOMPARE(Key(m_config, "PORT_TYPE"), std::optional<std::string>("1"));
        QCOMPARE(Key(m_config, "COM_NUMBER"), std::optional<std::string>("0"));
        QCOMPARE(Key(m_config, "BAUDRATE"), std::optional<std::string>("1"));
        // The file had no device before. Applying a new baud rate saves the port along with it, so
        // from now on the device decides and not the index.
        QCOMPARE(Key(m_config, "COM_DEVICE"), std::optional<std::string>(ports[0]));
        // What the link reads now.
        const PortSettings stored = ReadPortSettings(m_config);
        QCOMPARE(stored.SerialDevice(), std::optional<std::string>(ports[0]));
        // Position 1 of the baud rates is 57600.
        QCOMPARE(BaudRateFromIndex(stored.baudIndex), std::optional<uint32_t>(57600));
    }

    // COM_NUMBER receives the position in the list, here 1, and COM_DEVICE the path. Since the
    // device wins on loading, the choice holds even if the list has another order next time.
    void ChosenPortIsStoredAsItsDevice() {
        m_home->WriteConfig("[PORTSET]\nPORT_TYPE=0\n");
        PortSettingsModel model(m_config, Ports());
        QCOMPARE(model.Apply({1, 1, 0}, [] { return true; }),
                 PortSettingsModel::ApplyResult::kReconnected);
        QCOMPARE(Key(m_config, "COM_NUMBER"), std::optional<std::string>("1"));
        QCOMPARE(ReadPortSettings(m_config).SerialDevice(),
                 std::optional<std::string>("/dev/ttyUSB1"));
        // Reopened, the tool shows the same port again.
        QCOMPARE(PortSettingsModel(m_config, Ports()).Loaded(), (PortSelection{1, 1, 0}));
    }

    void NoPortListedStoresNoDevice() {
        m_home->WriteConfig(
            "[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\n"
            "COM_DEVICE=/dev/ttyUSB0\n");
        PortSettingsModel model(m_config, {});
        QCOMPARE(model.Loaded(), (PortSelection{1, -1, 0}));
        // Unchanged: nothing written, the old device stays.
        QCOMPARE(model.Apply({1, -1, 0}, [] { return true; }),
                 PortSettingsModel::ApplyResult::kUnchanged);
        QCOMPARE(Key(m_config, "COM_DEVICE"), std::optional<std::string>("/dev/ttyUSB0"));
        // The new baud rate makes this a real change, so the selection is saved as it stands:
        // position -1 and a device key without a value. The link then has no serial device to
        // open.
        QCOMPARE(model.Apply({1, -1, 3}, [] { return true; }),
                 PortSettingsModel::ApplyResult::kReconnected);
        QCOMPARE(Key(m_config, "COM_NUMBER"), std::optional<std::string>("-1"));
        QCOMPARE(Key(m_config, "COM_DEVICE"), std::optional<std::string>(""));
        QCOMPARE(ReadPortSettings(m_config).SerialDevice(), std::nullopt);
    }

    // The settings are saved before the callback runs, and a callback that returns false does not
    // undo them.
    void LinkThatDoesNotReopenKeepsTheNewSettings() {
        m_home->WriteConfig("[PORTSET]\nPORT_TYPE=0\n");
        PortSettingsModel model(m_config, Ports());
        QCOMPARE(model.Apply({1, 0, 0}, [] { return false; }),
                 PortSettingsModel::ApplyResult::kReconnectFailed);
        QCOMPARE(Key(m_config, "PORT_TYPE"), std::optional<std::string>("1"));
    }

    // A choice that cannot be stored is told with the file and why; the file stays as it was
    // and the link is not reopened, since it would open the port the file still names.
    void ChoiceThatCannotBeStoredLeavesTheFileAndTheLink_data() {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("why");
        QTest::newRow("not a regular file") << false << "not a regular file";
        QTest::newRow("no read permission") << true << "Permission denied";
    }
    void ChoiceThatCannotBeStoredLeavesTheFileAndTheLink() {
        QFETCH(bool, unreadable);
        QFETCH(QString, why);
        const std::string text =
            "[PORTSET]\nPORT_TYPE=0\nBAUDRATE=2\n[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n";
        m_home->WriteConfig(QByteArray::fromStdString(text));
        PortSettingsModel model(m_config, Ports());
        int reconnects = 0;
        const auto apply = [&] { return model.Apply({1, 1, 0}, [&] { return ++reconnects > 0; }); };
        // The problem text must name both the file and the reason.
        const auto told = [&] {
            return model.Problem().find(m_config) != std::string::npos &&
                   model.Problem().find(why.toStdString()) != std::string::npos;
        };
        if (!unreadable) {
            QVERIFY(std::filesystem::remove(m_config));
            // A FIFO has the right path but is no regular file. A plain open for reading would
            // wait for a writer, so the model has to refuse it by its type.
            QCOMPARE(::mkfifo(m_config.c_str(), 0600), 0);
            QCOMPARE(apply(), PortSettingsModel::ApplyResult::kNotSaved);
            QVERIFY2(told(), model.Problem().c_str());
            QCOMPARE(reconnects, 0);
            // The FIFO must still be there: saving may not replace it with a new file.
            QVERIFY(std::filesystem::is_fifo(m_config));
            return;
        }
        // Permissions do not stop root: the unreadable file is tried as an unprivileged user.
        QCOMPARE(::chmod(m_config.c_str(), 0200), 0);
        // The home's parent folder, the home and the file are all handed over, so that mode 0200,
        // which permits writing but not reading, is what stands in the way.
        test::GiveToUnprivileged(QFileInfo(m_home->Path()).path().toStdString());
        test::GiveToUnprivileged(m_home->PathText());
        test::GiveToUnprivileged(m_config);
        // The checks are folded into one bool, which is what comes back from the unprivileged run.
        // An empty result means that there was no such user, and the row is skipped.
        const auto refused = test::RunUnprivileged([&] {
            return apply() == PortSettingsModel::ApplyResult::kNotSaved && told() &&
                   reconnects == 0;
        });
        if (!refused) QSKIP("no unprivileged user to run as");
        QVERIFY(*refused);
        std::ifstream file(m_config, std::ios::binary);
        QCOMPARE(std::string(std::istreambuf_iterator<char>(file), {}), text);
    }

    // Of 25 ports the first nineteen are kept in their order, ttyUSB0 to ttyUSB18.
    void AtMostNineteenPortsAreOffered() {
        std::vector<std::string> ports;
        for (int i = 0; i < 25; ++i) ports.push_back("/dev/ttyUSB" + std::to_string(i));
        PortSettingsModel model(m_config, ports);
        QCOMPARE(model.Ports().size(), PortSettingsModel::kMaxPorts);
        QCOMPARE(model.Ports().back(), std::string("/dev/ttyUSB18"));
    }

    // Type 0 is the data card, which has no port or baud rate to choose. With nothing selected
    // (-1) the boxes stay enabled.
    void SerialBoxesOnlyForASerialPort() {
        QVERIFY(!PortSettingsModel::SerialBoxesEnabled(0));
        QVERIFY(PortSettingsModel::SerialBoxesEnabled(1));
        QVERIFY(PortSettingsModel::SerialBoxesEnabled(-1));
    }

private:
    std::unique_ptr<test::TestHome> m_home;
    std::string m_config;
};

}  // namespace pst

QTEST_MAIN(pst::PortSettingsModelTest)
#include "PortSettingsModel_test.moc"
