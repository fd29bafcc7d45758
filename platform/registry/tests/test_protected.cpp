/*
 * Checks how secrets are sealed into the settings file, read back and refused when the bytes or
 * the key do not fit. The fixture gives each test a fresh folder, so no key file exists until the
 * first writeProtected() makes one. The tests work through SettingsStore and go behind it only to
 * plant or inspect file contents: clear text in the settings file, damaged bytes in the key file.
 */
#include "StoreFixture.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {
// Holds characters with a meaning of their own in an INI file, and letters beyond ASCII.
const QString kSecret = QStringLiteral("Пароль;с=символами,\"и\" \\ прочим");
}

TEST_F(StoreTest, ProtectedValueRoundTripsAndIsNotInTheFileInClear) {
    ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", kSecret));
    EXPECT_TRUE(SettingsStore::isProtected({}, "pass"));
    EXPECT_EQ(SettingsStore::readProtected({}, "pass"), kSecret);

    QByteArray ini = fileText();
    EXPECT_TRUE(ini.contains("pass="));
    EXPECT_FALSE(ini.contains(kSecret.toUtf8()));
    // The first letter of kSecret is U+041F, which an INI escape would spell as \x41f.
    EXPECT_FALSE(ini.contains("Pass") || ini.contains("\\x41f")); // no UTF-8 or escaped clear

    // The plain reader does not hand out the sealed bytes as if they were text.
    EXPECT_EQ(SettingsStore::readString({}, "pass", "dflt"), "dflt");
}

TEST_F(StoreTest, SameSecretSealsDifferentlyEachTime) {
    ASSERT_TRUE(SettingsStore::writeProtected({}, "a", "same"));
    ASSERT_TRUE(SettingsStore::writeProtected({}, "b", "same"));
    // Each seal draws a new random nonce, so equal secrets cannot be recognised by comparing the
    // stored values.
    EXPECT_NE(SettingsStore::readValue({}, "a").toByteArray(),
              SettingsStore::readValue({}, "b").toByteArray());
}

TEST_F(StoreTest, KeyFileIsPrivateToTheUser) {
    ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", "x"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsStore::keyFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(SettingsStore::keyFilePath()).size(), 32);
    // A second secret reuses the key: the first stays readable.
    ASSERT_TRUE(SettingsStore::writeProtected({}, "other", "y"));
    EXPECT_EQ(SettingsStore::readProtected({}, "pass"), "x");
}

TEST_F(StoreTest, ClearValueOfAnOlderInstallationIsReadThenRewrittenProtected) {
    // QSettings maps the [General] section to the root of the file, which is why the empty key
    // path finds these two values.
    writeFileText("[General]\nuser=sysdba\npass=old secret\n");
    EXPECT_FALSE(SettingsStore::isProtected({}, "pass"));
    // No key file exists yet: a value that is not a byte array is returned before any key is
    // loaded.
    EXPECT_EQ(SettingsStore::readProtected({}, "pass"), "old secret");

    ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", "old secret"));
    EXPECT_TRUE(SettingsStore::isProtected({}, "pass"));
    EXPECT_EQ(SettingsStore::readProtected({}, "pass"), "old secret");
    EXPECT_FALSE(fileText().contains("old secret"));
    EXPECT_EQ(SettingsStore::readString({}, "user"), "sysdba");
}

TEST_F(StoreTest, SecretSealedWithAnotherKeyOrDamagedIsNotRead) {
    ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", "secret"));
    QByteArray sealed = SettingsStore::readValue({}, "pass").toByteArray();

    // Damaged bytes fail authentication.
    QByteArray bad = sealed;
    // The sealed form is 24 + 16 + 6 = 46 bytes, so this flips one bit of the last ciphertext
    // byte; the tag no longer matches.
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
    ASSERT_TRUE(SettingsStore::writeValue({}, "pass", bad));
    EXPECT_FALSE(SettingsStore::readProtected({}, "pass").has_value());
    // Five bytes are fewer than the 40 of nonce and tag, so open() refuses them before any
    // decryption.
    ASSERT_TRUE(SettingsStore::writeValue({}, "pass", QByteArray("short")));
    EXPECT_FALSE(SettingsStore::readProtected({}, "pass").has_value());

    // Another user's key (here: the key file gone and a new one made) cannot open it.
    ASSERT_TRUE(SettingsStore::writeValue({}, "pass", sealed));
    ASSERT_TRUE(QFile::remove(SettingsStore::keyFilePath()));
    // Reading asks for the key without creating it, so the file stays missing until the write
    // below makes a new one.
    EXPECT_FALSE(SettingsStore::readProtected({}, "pass").has_value());
    ASSERT_TRUE(SettingsStore::writeProtected({}, "other", "y"));
    // Now a usable key is there, and it is the tag check that fails instead of the key loading.
    EXPECT_FALSE(SettingsStore::readProtected({}, "pass").has_value());
    EXPECT_EQ(SettingsStore::readProtected({}, "other"), "y");
}

TEST_F(StoreTest, DamagedKeyFileIsNeverReplaced) {
    ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", "secret"));
    {
        QFile f(SettingsStore::keyFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file stays in place with a wrong size, which loadKey() treats differently from a
        // missing one: it makes no new key. Leaving the block closes the file, so the next call
        // sees these bytes.
        f.write("short");
    }
    EXPECT_FALSE(SettingsStore::readProtected({}, "pass").has_value());
    EXPECT_FALSE(SettingsStore::writeProtected({}, "pass", "new"));
    QFile f(SettingsStore::keyFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "short");
}

TEST_F(StoreTest, ADamagedKeyIsMovedAsideKeptAndReplacedOnlyWhenAsked) {
    EXPECT_EQ(SettingsStore::keyState(), SettingsStore::KeyState::Missing);
    EXPECT_EQ(SettingsStore::renewDamagedKey(), QString()) << "nothing damaged, nothing to do";
    ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", "secret"));
    EXPECT_EQ(SettingsStore::keyState(), SettingsStore::KeyState::Usable);
    EXPECT_EQ(SettingsStore::renewDamagedKey(), QString());
    EXPECT_EQ(SettingsStore::readProtected({}, "pass"), "secret");

    // Too short, too long and empty: none is 32 bytes. From the second round on, the key being
    // overwritten is the one the round before made.
    for (const QByteArray& damage : {QByteArray("short"), QByteArray(40, 'k'), QByteArray()}) {
        SCOPED_TRACE(damage.size());
        {
            QFile f(SettingsStore::keyFilePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damage);
        }
        EXPECT_EQ(SettingsStore::keyState(), SettingsStore::KeyState::Damaged);
        EXPECT_FALSE(SettingsStore::writeProtected({}, "pass", "new"));
        // The name carries a time stamp in whole seconds. Rounds that fall within the same second
        // get ".2" and ".3" added, so an earlier damaged file is not overwritten.
        const QString aside = SettingsStore::renewDamagedKey();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(aside.startsWith(SettingsStore::keyFilePath() + QStringLiteral(".damaged-")));
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damage) << "the damaged file is kept as it was";
        EXPECT_EQ(SettingsStore::keyState(), SettingsStore::KeyState::Usable);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(SettingsStore::keyFilePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // What the old key sealed is gone; the new key seals again.
        EXPECT_FALSE(SettingsStore::readProtected({}, "pass").has_value());
        ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", "new"));
        EXPECT_EQ(SettingsStore::readProtected({}, "pass"), "new");
    }
    // One file for each round; the two calls made while the key was missing or usable moved
    // nothing aside.
    EXPECT_EQ(QDir(SettingsStore::folder())
                  .entryList({QStringLiteral("*.damaged-*")}, QDir::Files | QDir::Hidden)
                  .size(),
              3);
}

TEST_F(StoreTest, EmptySecretRoundTrips) {
    ASSERT_TRUE(SettingsStore::writeProtected({}, "pass", {}));
    // An empty secret is still sealed, to 40 bytes, so it reads back as an empty text and stays
    // distinct from a missing value, which gives nullopt.
    auto v = SettingsStore::readProtected({}, "pass");
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(v->isEmpty());
}
