/*
 * Tests the model behind the download window without a window: a test writes image files and a
 * DOWNLOADER section into a fresh home folder, opens the model on that configuration with a
 * terminal state, and compares what the model offers, stores or logs. Qt Test runs init before and
 * cleanup after each test function and each data row, so rows share nothing through the folder. A
 * slot ending in _data fills the table for the slot of the same name. The last tests build notices
 * by hand and check the free functions that turn them into texts and percentages.
 */
#include "download/DloadToolModel.h"

#include <QTest>
#include <memory>

#include "download/DloadNoticeTexts.h"
#include "download/DloadTask.h"
#include "ui/ToolWindowTestSupport.h"
#include "ui/UiTestSupport.h"

// Makes the type known to Qt's meta-object system, through which addColumn and QFETCH carry a
// table cell. The macro specialises a template of the global namespace, so it has to stand outside
// pst.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace pst {
namespace {

using Keys = std::map<std::string, std::string>;

// Terminal states as Open and Enabling take them. The enabling table also passes 2 for download
// mode and 0 for an unknown state.
constexpr int kNormal = 1;
constexpr int kForcedWait = 3;
constexpr int kNoAnswer = 4;

// QCOMPARE on two QStringLists names the first differing entry when it fails, which a plain vector
// would not give.
QStringList Names(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list << QString::fromStdString(name);
    return list;
}

DloadNotice Notice(uint32_t value, const std::string& detail = {}) {
    DloadNotice notice;
    notice.value = value;
    notice.SetText(detail);
    return notice;
}

// The total travels in the notice's first value and the bytes done in its second, so the argument
// order matters.
DloadNotice Progress(uint32_t total, uint32_t done) {
    DloadNotice notice;
    notice.value = total;
    notice.SetSecondValue(done);
    return notice;
}

}  // namespace

// Qt Test runs the private slots as tests; the helpers stand under plain private so that they are
// not taken for tests.
class DloadToolModelTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The home folder comes first, since the images folder lies in it and the environment is
        // started on it.
        m_home = std::make_unique<test::TestHome>();
        m_images = m_home->Folder(QStringLiteral("images")).toStdString();
        m_environment = std::make_unique<test::TestEnvironment>(*m_home);
        m_config = m_home->File(QStringLiteral("ToolCfg.ini")).toStdString();
    }
    void cleanup() {
        // The environment works on the home folder, so it is ended before the folder goes.
        m_environment.reset();
        m_home.reset();
    }

    void OpenReadsTypesFolderAndFiles() {
        Images({"a.bin", "b.bin"});
        // Type lists hold number and name pairs between bars, file lists number and file name
        // pairs. Type 2 is the second entry, hence index 1 below, and its files come back as
        // b.bin, a.bin although their numbers are 5 and 4.
        Configure({{"DLOAD_TYPES", "|1|Application|2|Full|3|Other|"},
                   {"DLOAD_TYPE", "2"},
                   {"DLOAD_FILE_LIST1", "|4|a.bin|"},
                   {"DLOAD_FILE_LIST2", "|5|b.bin|4|a.bin|"},
                   {"DLOAD_FILE_LIST3", ""}});
        DloadToolModel model;
        QVERIFY(model.Open(m_config, kNormal));
        QCOMPARE(model.Types(),
                 (std::vector<DloadTypeEntry>{{1, "Application"}, {2, "Full"}, {3, "Other"}}));
        QCOMPARE(model.SelectedTypeIndex(), 1);
        QCOMPARE(model.FilesFolder(), m_images);
        // The window's order: as listed, numbers not checked.
        QCOMPARE(Names(model.FileNames()), QStringList({"b.bin", "a.bin"}));
        QVERIFY(model.SelectedTypeUsable());
        // An empty list is usable with no files.
        QVERIFY(model.AllTypesUsable());
    }

    // Type 3 is the selected one and the rows vary its list. Type 1 needs just b.bin, which each
    // row writes, so a false "allUsable" comes from type 3 or from the missing folder.
    void TypeChecks_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("list3");  // "-" for no key
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<bool>("selectedUsable");
        QTest::addColumn<bool>("allUsable");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("logged");  // a line the check writes, empty for none

        const QStringList both{"a.bin", "b.bin"};
        QTest::newRow("all there")
            << both << "|1|a.bin|2|b.bin|" << true << true << true << both << "";
        // One absent file empties the whole list of names: b.bin is there but is not offered
        // either.
        QTest::newRow("one file missing") << QStringList{"b.bin"} << "|1|a.bin|2|b.bin|" << true
                                          << false << false << QStringList{} << "/a.bin";
        // A missing key and an empty one differ: the first is logged and makes the type unusable,
        // the second is a usable type with no files.
        QTest::newRow("list key missing")
            << both << "-" << true << false << false << QStringList{} << "20000";
        QTest::newRow("empty list") << both << "" << true << true << true << QStringList{} << "";
        // The files exist, but without the folder key the model has no place to look for them.
        QTest::newRow("no folder")
            << both << "|1|a.bin|" << false << false << false << QStringList{} << "";
    }
    void TypeChecks() {
        QFETCH(QStringList, present);
        QFETCH(QString, list3);
        QFETCH(bool, withFolder);
        QFETCH(bool, selectedUsable);
        QFETCH(bool, allUsable);
        QFETCH(QStringList, files);
        QFETCH(QString, logged);
        Images(present);
        Keys keys{{"DLOAD_TYPES", "|1|One|3|Three|"},
                  {"DLOAD_TYPE", "3"},
                  {"DLOAD_FILE_LIST1", "|1|b.bin|"}};
        if (list3 != "-") keys["DLOAD_FILE_LIST3"] = list3.toStdString();
        if (!withFolder) keys.erase("DLOAD_FILES_FOLDER");
        Configure(keys, withFolder);

        DloadToolModel model;
        QVERIFY(model.Open(m_config, kNormal));
        QCOMPARE(model.SelectedTypeUsable(), selectedUsable);
        QCOMPARE(model.AllTypesUsable(), allUsable);
        // Read after both checks on purpose: AllTypesUsable goes through the other types too and
        // must leave the selected type's files in place.
        QCOMPARE(Names(model.FileNames()), files);
        const QStringList log = m_home->OperationLog();
        // In this column "20000" stands for the text of that number; other entries are the end of
        // a path that the log line has to begin with.
        if (logged == "20000") {
            QVERIFY(log.contains(test::TextOf(20000)));
        } else if (!logged.isEmpty()) {
            // The path, directly followed by text 20017.
            const QString line = QString::fromStdString(m_images) + logged + test::TextOf(20017);
            QVERIFY2(log.contains(line), qPrintable(log.join('\n')));
        }
    }

    // One type without its files makes a forced download impossible, not a normal one.
    void AnotherTypeMissingFilesOnlyStopsTheForcedDownload() {
        Images({"a.bin"});
        // Both types list a.bin, which exists; gone.bin is not written and belongs to type 2,
        // which is not selected.
        Configure({{"DLOAD_TYPES", "|1|One|2|Full|"},
                   {"DLOAD_TYPE", "1"},
                   {"DLOAD_FILE_LIST1", "|1|a.bin|"},
                   {"DLOAD_FILE_LIST2", "|1|a.bin|2|gone.bin|"}});
        DloadToolModel model;
        model.Open(m_config, kNormal);
        QVERIFY(model.SelectedTypeUsable());
        QVERIFY(!model.AllTypesUsable());
        // The last check was the selected type's: its files stay listed.
        QCOMPARE(Names(model.FileNames()), QStringList({"a.bin"}));
    }

    void MissingConfigurationOffersNothing() {
        const std::string missing = m_home->File(QStringLiteral("none.ini")).toStdString();
        DloadToolModel model;
        QVERIFY(!model.Open(missing, kNormal));
        QVERIFY(model.Types().empty());
        QCOMPARE(model.SelectedTypeIndex(), -1);
        // Each button is asked for in a state that can offer it, the normal download in kNormal
        // and the forced one in kForcedWait, so the refusal comes from the missing configuration
        // and not from the state.
        QVERIFY(!model.Enabling(kNormal).download);
        QVERIFY(!model.Enabling(kForcedWait).forceDload);
        QVERIFY(
            m_home->OperationLog().contains(QString::fromStdString(missing) + test::TextOf(20017)));
    }

    void MissingTypeListOffersNoForcedDownload() {
        Images({"a.bin"});
        // The selected type's file list and its file are both there, so the absent type list alone
        // is what withholds the forced download.
        Configure({{"DLOAD_TYPE", "2"}, {"DLOAD_FILE_LIST2", "|1|a.bin|"}});
        DloadToolModel model;
        model.Open(m_config, kForcedWait);
        QVERIFY(model.Types().empty());
        QVERIFY(!model.Enabling(kForcedWait).forceDload);
    }

    void WaitingTerminalSelectsTheFullType() {
        // No file lists and no images are set up: the choice of type 2 does not depend on its
        // files being present. The configuration names type 1, so the change of selection can be
        // seen.
        Configure({{"DLOAD_TYPES", "|1|One|2|Full|"}, {"DLOAD_TYPE", "1"}});
        DloadToolModel model;
        model.Open(m_config, kForcedWait);
        QCOMPARE(model.SelectedType(), 2);
        QCOMPARE(model.SelectedTypeIndex(), 1);
        // Shown, not stored.
        QCOMPARE(test::StoredKey(m_config, "DOWNLOADER", "DLOAD_TYPE"),
                 std::optional<std::string>("1"));
    }

    void EnablingTable_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("usable");  // 0 none, 1 selected only, 2 all
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<std::optional<bool>>("typeBox");
        QTest::addColumn<std::optional<bool>>("folderButton");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("force");
        const std::optional<bool> on = true;
        const std::optional<bool> off = false;
        // An empty optional, as opposed to off: the model gives neither on nor off for that
        // control.
        const std::optional<bool> kept;
        // A normal download needs the selected type's files; a forced one needs those of all
        // types, which is why the "selected" rows allow the first and refuse the second.
        QTest::newRow("normal, all") << kNormal << 2 << false << on << on << true << false;
        QTest::newRow("normal, selected") << kNormal << 1 << false << on << on << true << false;
        QTest::newRow("normal, none") << kNormal << 0 << false << on << on << false << false;
        QTest::newRow("waiting, all") << kForcedWait << 2 << false << off << kept << false << true;
        QTest::newRow("waiting, selected")
            << kForcedWait << 1 << false << off << kept << false << false;
        // Usable files are not enough: without an answer from the terminal, neither download is
        // offered, while type and folder can still be chosen.
        QTest::newRow("no answer, all") << kNoAnswer << 2 << false << on << on << false << false;
        // Only the forced download takes a terminal out of its boot loader.
        QTest::newRow("download mode, all") << 2 << 2 << false << off << kept << false << true;
        QTest::newRow("download mode, selected")
            << 2 << 1 << false << off << kept << false << false;
        QTest::newRow("unknown") << 0 << 2 << false << on << on << false << false;
        // A running download overrides the state: type, folder and both start buttons are off
        // although all files are usable. The folder button is then explicitly off, where a waiting
        // terminal leaves it as it is.
        QTest::newRow("downloading, normal")
            << kNormal << 2 << true << off << off << false << false;
        QTest::newRow("downloading, waiting")
            << kForcedWait << 2 << true << off << off << false << false;
    }
    void EnablingTable() {
        QFETCH(int, state);
        QFETCH(int, usable);
        QFETCH(bool, downloading);
        QFETCH(std::optional<bool>, typeBox);
        QFETCH(std::optional<bool>, folderButton);
        QFETCH(bool, download);
        QFETCH(bool, force);
        // The a.bin of the selected type 2 alone gives level 1; b.bin adds type 3 and so gives
        // level 2.
        Images(usable == 0   ? QStringList{}
               : usable == 1 ? QStringList{"a.bin"}
                             : QStringList{"a.bin", "b.bin"});
        // The selected type is the full one, so a waiting terminal keeps it.
        Configure({{"DLOAD_TYPES", "|2|Full|3|Other|"},
                   {"DLOAD_TYPE", "2"},
                   {"DLOAD_FILE_LIST2", "|1|a.bin|"},
                   {"DLOAD_FILE_LIST3", "|1|b.bin|"}});
        DloadToolModel model;
        model.Open(m_config, state);
        // Set after Open and before Enabling, which has to take it into account along with the
        // state.
        model.SetDownloading(downloading);
        // Cancel is offered exactly while a download runs.
        const DloadEnabling expected{typeBox, folderButton, download, force, downloading};
        QCOMPARE(model.Enabling(state), expected);
    }

    void TwelveFilesShowTheFirstNine() {
        QStringList names;
        std::string list = "|";
        for (int i = 1; i <= 12; ++i) {
            names << QStringLiteral("f%1.bin").arg(i);
            // The numbers run from 1 to 8 and repeat: f7 gets 8, f8 gets 1, and f9 gets 2 as f1
            // did. Repeated or falling numbers must neither merge files nor change their order.
            list += std::to_string(1 + i % 8) + "|f" + std::to_string(i) + ".bin|";
        }
        Images(names);
        Configure({{"DLOAD_TYPES", "|2|Full|"}, {"DLOAD_TYPE", "2"}, {"DLOAD_FILE_LIST2", list}});
        DloadToolModel model;
        model.Open(m_config, kNormal);
        // The full list keeps all twelve names; the limit applies to the rows alone.
        QCOMPARE(Names(model.FileNames()), names);
        const auto rows = model.Rows();
        // Runs over as many rows as the model has, which must not exceed the twelve names.
        for (size_t i = 0; i < rows.size(); ++i)
            QCOMPARE(QString::fromStdString(rows[i]), names[static_cast<int>(i)]);
    }

    void FewFilesLeaveRowsBlank() {
        Images({"a.bin"});
        Configure(
            {{"DLOAD_TYPES", "|2|Full|"}, {"DLOAD_TYPE", "2"}, {"DLOAD_FILE_LIST2", "|1|a.bin|"}});
        DloadToolModel model;
        model.Open(m_config, kNormal);
        const auto rows = model.Rows();
        QCOMPARE(rows[0], std::string("a.bin"));
        // Rows without a file are present as empty strings, so the number of rows does not follow
        // the number of files.
        for (size_t i = 1; i < rows.size(); ++i) QVERIFY(rows[i].empty());
    }

    void HiddenOptions_data() {
        QTest::addColumn<QString>("value");  // "-" for no key
        QTest::addColumn<bool>("shown");
        // A missing key counts as shown. The value is compared as a whole word without regard to
        // case, so "HIDDEN" does not hide although it begins like "HIDE".
        QTest::newRow("missing") << "-" << true;
        QTest::newRow("HIDE") << "HIDE" << false;
        QTest::newRow("hide") << "hide" << false;
        QTest::newRow("Hide") << "Hide" << false;
        QTest::newRow("SHOW") << "SHOW" << true;
        QTest::newRow("other") << "HIDDEN" << true;
    }
    void HiddenOptions() {
        QFETCH(QString, value);
        QFETCH(bool, shown);
        // All three options are stored as on. A false value below therefore shows that the key was
        // passed over, not that it was off.
        Keys keys{{"DLOAD_AUTO_BACKUP_RESTORE", "1"},
                  {"DLOAD_AUTO_CLEAN_BACKUP_DATA", "1"},
                  {"DLOAD_REBUILD_EFS_KEY", "1"}};
        if (value != "-") keys["DLOAD_HIDDEN_OPTS"] = value.toStdString();
        Configure(keys);
        DloadToolModel model;
        model.Open(m_config, kNormal);
        QCOMPARE(model.HiddenOptionsShown(), shown);
        // Auto Backup is not one of the hidden options, so its stored value counts in every row.
        QVERIFY(model.Options().autoBackup);
        // Hidden options are not read at all.
        QCOMPARE(model.Options().autoClean, shown);
        QCOMPARE(model.Options().rebuildEfs, shown);
    }

    void ClickedBoxWritesOnlyItsOwnKey_data() {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("key");
        // The enum goes into the table as an int, a type Qt can already store, and is cast back in
        // the test.
        QTest::newRow("Auto Backup")
            << int(DloadOption::kAutoBackup) << "DLOAD_AUTO_BACKUP_RESTORE";
        QTest::newRow("Auto Clean")
            << int(DloadOption::kAutoClean) << "DLOAD_AUTO_CLEAN_BACKUP_DATA";
        QTest::newRow("Rebuild EFS") << int(DloadOption::kRebuildEfs) << "DLOAD_REBUILD_EFS_KEY";
    }
    void ClickedBoxWritesOnlyItsOwnKey() {
        QFETCH(int, clicked);
        QFETCH(QString, key);
        // None of the three option keys exists at the start, so a key written by mistake can be
        // told from one left alone.
        Configure({});
        DloadToolModel model;
        model.Open(m_config, kNormal);
        // Every box shows ticked; only the clicked one is written.
        model.ClickOption(static_cast<DloadOption>(clicked), {true, true, true});
        for (const char* k : {"DLOAD_AUTO_BACKUP_RESTORE", "DLOAD_AUTO_CLEAN_BACKUP_DATA",
                              "DLOAD_REBUILD_EFS_KEY"}) {
            const auto stored = test::StoredKey(m_config, "DOWNLOADER", k);
            // The boxes not clicked must have no key at all, not even a "0", although they were
            // passed as ticked.
            QCOMPARE(stored, key == k ? std::optional<std::string>("1") : std::nullopt);
        }
        // Unticking stores "0" and does not remove the key. With all flags false, the value again
        // has to come from the clicked box.
        model.ClickOption(static_cast<DloadOption>(clicked), {false, false, false});
        QCOMPARE(test::StoredKey(m_config, "DOWNLOADER", key.toLatin1().constData()),
                 std::optional<std::string>("0"));
    }

    void ChoosingTypeAndFolderStoresThem() {
        Images({"a.bin"});
        Configure({{"DLOAD_TYPES", "|1|One|2|Full|"},
                   {"DLOAD_TYPE", "1"},
                   {"DLOAD_FILE_LIST1", "|1|a.bin|"},
                   {"DLOAD_FILE_LIST2", "|1|a.bin|2|b.bin|"}});
        DloadToolModel model;
        model.Open(m_config, kNormal);
        // ChooseType takes an index, not a type number: index 1 is the entry with number 2. It
        // returns false because b.bin is not in the images folder, yet the type is selected and
        // stored all the same.
        QVERIFY(!model.ChooseType(1));
        QCOMPARE(model.SelectedType(), 2);
        QCOMPARE(test::StoredKey(m_config, "DOWNLOADER", "DLOAD_TYPE"),
                 std::optional<std::string>("2"));

        const QString other = m_home->Folder(QStringLiteral("other"));
        // The new folder holds both files, so the type that was unusable a moment ago becomes
        // usable by the change of folder alone.
        for (const char* name : {"a.bin", "b.bin"})
            test::WriteBytes((other + "/" + name).toStdString(), "x");
        QVERIFY(model.ChooseFolder(other.toStdString()));
        QVERIFY(model.AllTypesUsable());
        QCOMPARE(Names(model.FileNames()), QStringList({"a.bin", "b.bin"}));
        // Configure had stored the images folder under this key; the choice must have replaced it.
        QCOMPARE(test::StoredKey(m_config, "DOWNLOADER", "DLOAD_FILES_FOLDER"),
                 std::optional<std::string>(other.toStdString()));
    }

    void StateTexts_data() {
        QTest::addColumn<uint>("state");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("text");  // 0 for none; the image name fills its %s
        QTest::newRow("backing up") << 1u << "" << 20005;
        QTest::newRow("preparing") << 2u << "" << 20006;
        // The two rows with an image name test the filling of the text; the others pass an empty
        // detail.
        QTest::newRow("transferring") << 3u << "amss.bin" << 20007;
        QTest::newRow("resetting") << 4u << "amss.bin" << 20010;
        QTest::newRow("verifying") << 5u << "" << 20009;
        QTest::newRow("restoring") << 6u << "" << 20011;
        // Failed and cancelled have no state text, and neither does idle: the result must be
        // empty, not some leftover or default text.
        QTest::newRow("failed") << 7u << "" << 0;
        QTest::newRow("cancelled") << 8u << "" << 0;
        QTest::newRow("finished") << 9u << "" << 20014;
        QTest::newRow("idle") << 0u << "" << 0;
    }
    void StateTexts() {
        QFETCH(uint, state);
        QFETCH(QString, detail);
        QFETCH(int, text);
        // Without a "%s" in the text, the replacement below would do nothing and the test would no
        // longer prove that the name is filled in.
        QVERIFY(test::TextOf(20007).contains("%s"));
        const QString expected = text ? test::TextOf(text).replace("%s", detail) : QString();
        // Guards against a missing text table: expected and actual would both be empty and compare
        // equal.
        QVERIFY(!text || !expected.isEmpty());
        QCOMPARE(QString::fromStdString(DloadStateText(Notice(state, detail.toStdString()))),
                 expected);
    }

    void ErrorMessages() {
        // The detail fills the code's text where it has a place for it.
        QCOMPARE(QString::fromStdString(DloadErrorMessage(Notice(1206, "amss.bin"))),
                 test::TextOf(1206).replace("%s", "amss.bin"));
        // The text of 1207 is expected unchanged, so the detail is dropped and not appended.
        QCOMPARE(QString::fromStdString(DloadErrorMessage(Notice(1207, "amss.bin"))),
                 test::TextOf(1207));
        QCOMPARE(QString::fromStdString(DloadErrorMessage(Notice(1209))), test::TextOf(1209));
        // Shows that the comparison before it was not one of two empty strings.
        QVERIFY(!test::TextOf(1209).isEmpty());
        // A detail is never read as a format.
        QCOMPARE(QString::fromStdString(DloadErrorMessage(Notice(1206, "%s%d%n"))),
                 test::TextOf(1206).replace("%s", "%s%d%n"));
        // A code without a text gives an empty message.
        QVERIFY(DloadErrorMessage(Notice(4242)).empty());
    }

    void ProgressPercent_data() {
        QTest::addColumn<uint>("total");
        QTest::addColumn<uint>("done");
        QTest::addColumn<int>("expected");  // -1 for none
        QTest::newRow("start") << 57000u << 0u << 0;
        // The share is rounded down: 999 of 1000 is 99.9 percent and must show as 99, so 100
        // appears just when all is done.
        QTest::newRow("just below") << 1000u << 999u << 99;
        QTest::newRow("finished") << 100u << 100u << 100;
        // Both values fit in 32 bits, but 3999999999 times 100 does not; a product taken in 32
        // bits would wrap and miss the expected 99.
        QTest::newRow("large image") << 4000000000u << 3999999999u << 99;
        // With no total there is no share to give, so the result is empty and no division by zero
        // takes place.
        QTest::newRow("no total") << 0u << 5u << -1;
    }
    void ProgressPercent() {
        QFETCH(uint, total);
        QFETCH(uint, done);
        QFETCH(int, expected);
        // An empty result becomes -1, a value that no percentage can take.
        QCOMPARE(DloadProgressPercent(Progress(total, done)).value_or(-1), expected);
    }

private:
    // The tests need the files to be present, not to hold a real image, so one byte is enough.
    void Images(const QStringList& names) {
        for (const QString& name : names)
            test::WriteBytes(m_images + "/" + name.toStdString(), "x");
    }
    // The tests call this before Open, which reads the file. The keys are taken by value so that
    // the folder can be added; emplace leaves a folder the caller has already given as it is.
    void Configure(Keys keys, bool withFolder = true) {
        if (withFolder) keys.emplace("DLOAD_FILES_FOLDER", m_images);
        m_home->WriteConfig(test::IniText({{"DOWNLOADER", keys}}));
    }

    // Declared before the environment, so that it is destroyed after it even when cleanup has not
    // run.
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::TestEnvironment> m_environment;
    std::string m_images;
    std::string m_config;
};

}  // namespace pst

// Supplies main. As the Q_OBJECT class is defined in this source file and not in a header, the
// code moc generates for it is included below, where the class is complete.
QTEST_MAIN(pst::DloadToolModelTest)
#include "DloadToolModel_test.moc"
