/*
 * Packs a made-up backup file with BackupArchive, unpacks it again and checks the outcome from
 * outside: entry data read with libzip, raw header bytes and the files left in the folder. The
 * fixture writes temp.gbk into a temporary folder before each test, and the tests put their
 * archives and out.gbk beside it. A password that does not fit comes back as a return value, while
 * trouble with a file or the disk is thrown as BackupFileError. After a failed unpacking out.gbk
 * must be absent; after a failed packing the earlier archive must be unchanged.
 */
#include "BackupTestSupport.h"
#include "shell/BackupArchive.h"

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each test gets a new instance, so nothing one test packs or damages is seen by the next; the
// folder goes with m_dir when the test ends.
class Archive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Each round of sampleBytes adds about 54 bytes, 16 of them noise, so 300000 bytes hold
        // some 89 KB that deflate cannot shrink. The packed file is therefore larger than 64 KiB,
        // which the failing packing below relies on.
        content = sampleBytes(300000);
        ASSERT_TRUE(writeBytes(path(QStringLiteral("temp.gbk")), content));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QByteArray content;
};

// Every percent reported, in order: from low to 100 without going back.
void expectClimbsTo100(const QList<int>& percents) {
    // Leaves only this helper, not the calling test, but keeps back() from being called on an
    // empty list.
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.back(), 100);
    for (qsizetype i = 1; i < percents.size(); ++i)
        EXPECT_LE(percents[i - 1], percents[i]);
}

} // namespace

TEST_F(Archive, PackedWithAPasswordIsOneAesEntryWithoutZip64) {
    QList<int> packing;
    BackupArchive::Pack(path(QStringLiteral("temp.gbk")), path(QStringLiteral("b.zip")),
                        QStringLiteral("Пароль 1"), [&](int p) { packing << p; });
    expectClimbsTo100(packing);
    EXPECT_THAT(
        archiveEntries(path(QStringLiteral("b.zip"))),
        ElementsAre(ArchiveEntry{QStringLiteral("temp.gbk"), ZIP_EM_AES_256, ZIP_CM_DEFLATE}));
    const QByteArray zip = readBytes(path(QStringLiteral("b.zip")));
    // The match covers the whole list: a ZIP64 field (0x0001) beside the AES one would be a second
    // element and fail here.
    EXPECT_THAT(localExtraIds(zip), ElementsAre(0x9901));
    EXPECT_FALSE(hasZip64EndRecord(zip));
    EXPECT_LT(zip.size(), content.size());
    // The password is nowhere in the archive, in either form.
    EXPECT_FALSE(zip.contains(QStringLiteral("Пароль 1").toUtf8()));
}

TEST_F(Archive, RoundTripsWithAndWithoutAPassword) {
    for (const QString& password :
         {QString(), QStringLiteral("secret"), QStringLiteral("Ёлка№5")}) {
        SCOPED_TRACE(password.toStdString());
        // The same names serve each pass, so from the second one on Pack replaces an existing
        // b.zip and Unpack an existing out.gbk.
        BackupArchive::Pack(path(QStringLiteral("temp.gbk")), path(QStringLiteral("b.zip")),
                            password);
        EXPECT_EQ(archiveEntries(path(QStringLiteral("b.zip"))).value(0).encryption,
                  password.isEmpty() ? ZIP_EM_NONE : ZIP_EM_AES_256);
        QList<int> unpacking;
        EXPECT_EQ(BackupArchive::Unpack(path(QStringLiteral("b.zip")), password,
                                        path(QStringLiteral("out.gbk")),
                                        [&](int p) { unpacking << p; }),
                  BackupArchive::Unpacked::Done);
        expectClimbsTo100(unpacking);
        EXPECT_EQ(readBytes(path(QStringLiteral("out.gbk"))), content);
    }
}

TEST_F(Archive, WrongOrMissingPasswordLeavesNoFile) {
    BackupArchive::Pack(path(QStringLiteral("temp.gbk")), path(QStringLiteral("b.zip")),
                        QStringLiteral("right"));
    // Another word, no password at all for an encrypted entry, and the right word in a different
    // case: all three have to give the same answer.
    for (const QString& wrong : {QStringLiteral("wrong"), QString(), QStringLiteral("Right")}) {
        EXPECT_EQ(BackupArchive::Unpack(path(QStringLiteral("b.zip")), wrong,
                                        path(QStringLiteral("out.gbk"))),
                  BackupArchive::Unpacked::WrongPassword);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.gbk"))));
    }
}

TEST_F(Archive, OlderPkwareArchivesOpenWithTheCyrillicOrUtf8Password) {
    const QString password = QStringLiteral("Пароль№1");
    struct Case {
        const char* name;
        QByteArray key;
    };
    // The password in windows-1251, one byte a sign: 8 bytes against 16 in UTF-8. The last digit
    // is written \x31 because a plain 1 after \xB9 would be read as part of the hex escape.
    const QByteArray cp1251("\xCF\xE0\xF0\xEE\xEB\xFC\xB9\x31");
    for (const Case& c : {Case{"windows-1251", cp1251}, Case{"utf-8", password.toUtf8()}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(makePkwareArchive(path(QStringLiteral("old.zip")),
                                      path(QStringLiteral("temp.gbk")), c.key));
        EXPECT_EQ(archiveEntries(path(QStringLiteral("old.zip"))).value(0).encryption,
                  ZIP_EM_TRAD_PKWARE);
        EXPECT_EQ(BackupArchive::Unpack(path(QStringLiteral("old.zip")), password,
                                        path(QStringLiteral("out.gbk"))),
                  BackupArchive::Unpacked::Done);
        EXPECT_EQ(readBytes(path(QStringLiteral("out.gbk"))), content);
        // out.gbk still exists from the unpacking just done, so the check after this one shows
        // that a refused password also removes an earlier output.
        EXPECT_EQ(BackupArchive::Unpack(path(QStringLiteral("old.zip")), QStringLiteral("Пароль№2"),
                                        path(QStringLiteral("out.gbk"))),
                  BackupArchive::Unpacked::WrongPassword);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.gbk"))));
    }
}

TEST(ArchivePassword, IsTriedAsUtf8ThenAsTheCyrillicCodePage) {
    EXPECT_TRUE(BackupArchive::PasswordCandidates(QString()).isEmpty());
    // Plain ASCII has the same bytes in both encodings, so it is listed once.
    EXPECT_EQ(BackupArchive::PasswordCandidates(QStringLiteral("abc")), QList<QByteArray>{"abc"});
    EXPECT_EQ(BackupArchive::PasswordCandidates(QStringLiteral("Ёж№")),
              (QList<QByteArray>{QStringLiteral("Ёж№").toUtf8(), QByteArray("\xA8\xE6\xB9")}));
    // Signs the code page lacks: the UTF-8 form only.
    EXPECT_EQ(BackupArchive::PasswordCandidates(QStringLiteral("ключ✓")),
              QList<QByteArray>{QStringLiteral("ключ✓").toUtf8()});
}

TEST_F(Archive, FilesThatAreNoBackupArchiveAreRefusedWithTheirReason) {
    ASSERT_TRUE(writeBytes(path(QStringLiteral("text.zip")), "not an archive at all"));
    ASSERT_TRUE(makePkwareArchive(path(QStringLiteral("other.zip")),
                                  path(QStringLiteral("temp.gbk")), {}, "readme.txt"));
    // An archive whose compressed data were damaged after it was written.
    BackupArchive::Pack(path(QStringLiteral("temp.gbk")), path(QStringLiteral("bad.zip")), {});
    QByteArray bad = readBytes(path(QStringLiteral("bad.zip")));
    // Inverts 100 bytes well behind the local header and well before the directory at the end: the
    // archive still opens and lists temp.gbk, and only its data turn out wrong.
    for (qsizetype i = 2000; i < 2100; ++i)
        bad[i] = char(~bad[i]);
    ASSERT_TRUE(writeBytes(path(QStringLiteral("bad.zip")), bad));

    const struct {
        const char* archive;
        const char* reason;
    } cases[] = {
        {"text.zip", "не является архивом ZIP"},
        {"other.zip", "нет файла temp.gbk"},
        {"bad.zip", "Архив поврежден"},
        {"missing.zip", "Не удалось открыть архив"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        try {
            BackupArchive::Unpack(path(QString::fromUtf8(c.archive)), {},
                                  path(QStringLiteral("out.gbk")));
            ADD_FAILURE() << "unpacked";
        } catch (const BackupFileError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(c.reason));
        }
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.gbk"))));
    }
}

// A disk that takes only part of a piece: the failure of the rest names the system's reason (a
// full disk, here a file size limit), never "Unknown error".
TEST_F(Archive, AWriteTheDiskTakesOnlyPartOfNamesTheSystemsReason) {
    BackupArchive::Pack(path(QStringLiteral("temp.gbk")), path(QStringLiteral("b.zip")), {});
    try {
        // The first 65536 bytes fit; the second piece would end at 131072, so the disk takes 34464
        // bytes of it and refuses the rest. Declared inside the try, the limit is lifted before
        // the handler runs.
        FileSizeLimit full(100000); // inside the second piece of 64 KiB
        BackupArchive::Unpack(path(QStringLiteral("b.zip")), {}, path(QStringLiteral("out.gbk")));
        ADD_FAILURE() << "the unpacking should fail";
    } catch (const BackupFileError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr(std::strerror(EFBIG)));
        EXPECT_THAT(e.text().toStdString(), ::testing::Not(HasSubstr("Unknown error")));
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.gbk"))));
}

TEST_F(Archive, PackingThatFailsLeavesTheOldArchiveAndNoOtherFile) {
    const QByteArray old("the archive of yesterday");
    ASSERT_TRUE(writeBytes(path(QStringLiteral("b.zip")), old));
    // Compared again after the failure, so a half-written temporary file would show as an extra
    // name.
    const QStringList before = folderNames(m_dir.path());
    {
        // The disk fills up while the archive is being written.
        FileSizeLimit full(64 * 1024);
        EXPECT_THROW(BackupArchive::Pack(path(QStringLiteral("temp.gbk")),
                                         path(QStringLiteral("b.zip")), QStringLiteral("pw")),
                     BackupFileError);
    }
    EXPECT_EQ(readBytes(path(QStringLiteral("b.zip"))), old);
    EXPECT_EQ(folderNames(m_dir.path()), before);
    // A source that is not there fails before anything is written.
    EXPECT_THROW(
        BackupArchive::Pack(path(QStringLiteral("none.gbk")), path(QStringLiteral("b.zip")), {}),
        BackupFileError);
    EXPECT_EQ(readBytes(path(QStringLiteral("b.zip"))), old);
}
