#include "StoreFixture.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

TEST_F(StoreTest, MissingFileGroupOrValueGivesTheDefault) {
    EXPECT_EQ(SettingsStore::readString({}, "Path", "dflt"), "dflt");
    EXPECT_EQ(SettingsStore::readInt("Consts", "ConvertSpeed", 19200), 19200);
    EXPECT_FALSE(SettingsStore::contains("Consts", "IdKassa"));
    EXPECT_FALSE(SettingsStore::readProtected({}, "pass").has_value());
    // Reads leave no file behind.
    EXPECT_FALSE(QFile::exists(SettingsStore::filePath()));
}

TEST_F(StoreTest, ValuesRoundTripUnderTheirKeyPaths) {
    struct Case {
        const char* keyPath;
        const char* name;
        QString text;
    } cases[] = {
        {"", "Path", "localhost:/srv/db/brinbase.gdb"},
        {"", "Last_User", "Иванова О. П."},
        {"Consts", "ConvertPort", "/dev/ttyUSB0"},
        {"Consts", "ConverControls", "3;7;"},
        {"Consts", "BACKUP_PATH", "/home/u/Рабочий стол/"},
        {"Forms/TFrmMain", "Left", "120"},
        {"Forms/default", "table_font_name", "DejaVu Sans, Bold"},
        {"", "empty", ""},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(SettingsStore::writeString(c.keyPath, c.name, c.text)) << c.name;
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::readString(c.keyPath, c.name, "x"), c.text) << c.name;

    // The same name under another key path is another value.
    EXPECT_EQ(SettingsStore::readString("Consts", "Path", "none"), "none");
    EXPECT_EQ(SettingsStore::readString("Forms", "Left", "none"), "none");

    // The groups show up as INI sections: the program key at the root, its subkeys below.
    QByteArray ini = fileText();
    EXPECT_TRUE(ini.contains("[Consts]"));
    EXPECT_TRUE(ini.contains("[Forms]"));
    EXPECT_TRUE(ini.contains("[General]"));
}

TEST_F(StoreTest, BackslashKeyPathsMeanTheSameGroup) {
    ASSERT_TRUE(SettingsStore::writeInt("Forms\\default", "table_font_size", 11));
    EXPECT_EQ(SettingsStore::readInt("Forms/default", "table_font_size", 0), 11);
    EXPECT_EQ(SettingsStore::readInt("/Forms/default/", "table_font_size", 0), 11);
}

TEST_F(StoreTest, IntegersReadBackAndTextThatIsNoNumberGivesTheDefault) {
    ASSERT_TRUE(SettingsStore::writeInt("Consts", "IdKassa", 7));
    ASSERT_TRUE(SettingsStore::writeInt("Consts", "neg", -12));
    ASSERT_TRUE(SettingsStore::writeString("Consts", "ConvertSpeed", "fast"));
    ASSERT_TRUE(SettingsStore::writeString("Consts", "blank", ""));
    EXPECT_EQ(SettingsStore::readInt("Consts", "IdKassa", 0), 7);
    EXPECT_EQ(SettingsStore::readInt("Consts", "neg", 0), -12);
    EXPECT_EQ(SettingsStore::readInt("Consts", "ConvertSpeed", 19200), 19200);
    EXPECT_EQ(SettingsStore::readInt("Consts", "blank", 5), 5);
    EXPECT_EQ(SettingsStore::readString("Consts", "IdKassa"), "7");
}

// In the INI syntax ';' starts a comment, so a hand-written list of ids is quoted.
TEST_F(StoreTest, HandEditedFileIsRead) {
    writeFileText("[General]\nPath=/data/base.gdb\nuser=clerk\n"
                  "[Consts]\nConvertExist=1\nConverControls=\"3;7\"\nConvertPort=a,b\n");
    EXPECT_EQ(SettingsStore::readString({}, "Path"), "/data/base.gdb");
    EXPECT_EQ(SettingsStore::readString({}, "user"), "clerk");
    EXPECT_EQ(SettingsStore::readInt("Consts", "ConvertExist", 0), 1);
    EXPECT_EQ(SettingsStore::readString("Consts", "ConverControls"), "3;7");
    EXPECT_EQ(SettingsStore::readString("Consts", "ConvertPort"), "a,b");
}

// Qt decodes "@Variant(...)" and "@DateTime(...)" values with data streams that trust the
// lengths inside them (the first case made Qt ask for 22 GB), and decodes the whole file once
// anything is written. The program never writes those forms: however they are spelt, their lines
// are moved to the side file, and everything else reads and writes as before.
TEST_F(StoreTest, SerialisedValuesAreSetAsideBeforeQtReadsThem) {
    const QByteArray damaged[] = {
        R"-(Font=@Variant(\0\0\0\v7f\0\0\0\x6QFont\0))-",
        R"-(Font=@Var\x69\x61nt(\0\0\0\x7f\0\0\0\x6QFont\0))-",
        R"-(Font=@\x0000056\x61riant(\0\0\0\x7f))-",
        R"-(Font=@\126\141riant(\0\0\0\x7f))-",
        "Font=@Vari\\\n  ant(\\0\\0\\0\\x7f)",
        R"-(Font="@DateTime(\0\0\0\x10\0)", x)-",
        R"-(Font=a, @Variant(\0\0\0\x7f))-",
    };
    for (const QByteArray& line : damaged) {
        SCOPED_TRACE(line.toStdString());
        QFile::remove(SettingsStore::setAsidePath());
        writeFileText("[Consts]\nIdKassa=7\nConverControls=\"1;2;3;\"\n"
                      "pass=@ByteArray(\\0\\x1\\x2)\n[Forms]\n" +
                      line + "\nkept=1\n");
        EXPECT_EQ(SettingsStore::readString("Consts", "IdKassa"), "7");
        EXPECT_EQ(SettingsStore::readString("Consts", "ConverControls"), "1;2;3;");
        EXPECT_TRUE(SettingsStore::isProtected("Consts", "pass"));
        EXPECT_FALSE(SettingsStore::contains("Forms", "Font"));
        ASSERT_TRUE(SettingsStore::writeString("Forms", "new", "x"));
        EXPECT_EQ(SettingsStore::readString("Forms", "kept"), "1");
        EXPECT_EQ(SettingsStore::readString("Forms", "new"), "x");
        QFile aside(SettingsStore::setAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), line + "\n") << "nothing lost";
    }
}

// Text that only looks alike stays where it is.
TEST_F(StoreTest, OrdinaryValuesAreNeverSetAside) {
    const QByteArray text = "[Consts]\nPath=/data/variant/base.fdb\nnote=@@text\n"
                            "pass=@ByteArray(\\0\\x1\\x2)\n[Variant(x)]\na=1\n";
    writeFileText(text);
    EXPECT_EQ(SettingsStore::readString("Consts", "Path"), "/data/variant/base.fdb");
    EXPECT_EQ(fileText(), text);
    // A key is never decoded: only values are looked at.
    ASSERT_TRUE(SettingsStore::writeString("Forms", "Variant(x)", "1"));
    EXPECT_EQ(SettingsStore::readString("Forms", "Variant(x)"), "1");
    // A text that would read as a serialised value is refused, never half-kept.
    EXPECT_FALSE(SettingsStore::writeString("Forms", "odd", "@Variant(1)"));
    EXPECT_FALSE(SettingsStore::contains("Forms", "odd"));
    EXPECT_FALSE(QFile::exists(SettingsStore::setAsidePath()));
}

TEST_F(StoreTest, RemoveDropsOneValue) {
    ASSERT_TRUE(SettingsStore::writeString({}, "Last_User", "Петров"));
    ASSERT_TRUE(SettingsStore::writeString({}, "user", "sysdba"));
    ASSERT_TRUE(SettingsStore::remove({}, "Last_User"));
    EXPECT_FALSE(SettingsStore::contains({}, "Last_User"));
    EXPECT_TRUE(SettingsStore::contains({}, "user"));
}

TEST_F(StoreTest, UnwritableFolderReportsFailure) {
    QString blocker = dir.filePath(QStringLiteral("file"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SettingsStore::setFolder(blocker + QStringLiteral("/cfg")); // a folder under a plain file
    EXPECT_FALSE(SettingsStore::writeString({}, "Path", "x"));
    EXPECT_FALSE(SettingsStore::writeProtected({}, "pass", "secret"));
    EXPECT_EQ(SettingsStore::readString({}, "Path", "d"), "d");
}

TEST(StoreFolder, DefaultsToTheUsersConfigFolder) {
    SettingsStore::setFolder({});
    EXPECT_TRUE(SettingsStore::folder().endsWith(QStringLiteral("/Selvant")));
    EXPECT_EQ(SettingsStore::filePath(), SettingsStore::folder() + "/SelvantBrindova.ini");
    EXPECT_EQ(SettingsStore::keyFilePath(), SettingsStore::folder() + "/SelvantBrindova.key");
}

TEST_F(StoreTest, WhatKeepsTheSettingsFromBeingWrittenIsNamedBeforehand) {
    // Nothing in the way: no problem, and nothing left behind by the check.
    EXPECT_EQ(SettingsStore::writeProblem(), QString());
    EXPECT_EQ(QDir(SettingsStore::folder())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    ASSERT_TRUE(SettingsStore::writeString({}, "Path", "/db/a.fdb"));
    EXPECT_EQ(SettingsStore::writeProblem(), QString());
    EXPECT_EQ(SettingsStore::readString({}, "Path"), "/db/a.fdb");

    // A folder in the settings file's place: every write fails, which the check says.
    ASSERT_TRUE(QFile::remove(SettingsStore::filePath()));
    ASSERT_TRUE(QDir().mkpath(SettingsStore::filePath()));
    EXPECT_FALSE(SettingsStore::writeString({}, "Path", "/db/b.fdb"));
    EXPECT_TRUE(SettingsStore::writeProblem().contains(SettingsStore::filePath()))
        << SettingsStore::writeProblem().toStdString();
    ASSERT_TRUE(QDir(SettingsStore::filePath()).removeRecursively());

    // A file where the folder should be made.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore::setFolder(dir.filePath("blocker/Selvant"));
    EXPECT_TRUE(SettingsStore::writeProblem().startsWith("Не удалось создать папку настроек"));

    // A folder without write access (only where rights are checked at all: not for root).
    if (geteuid() != 0) {
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        SettingsStore::setFolder(locked);
        EXPECT_TRUE(SettingsStore::writeProblem().startsWith("Нет прав на запись в папку"));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
}
