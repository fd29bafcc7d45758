/*
 * Checks the program's version in its three forms: dotted text, a single number for comparing, and
 * a marker embedded in the program file. The conversions are tested in both directions, and the
 * marker search runs over small files written to a temporary folder. The last test ties these
 * together by reading the marker out of the running executable and comparing it with the version
 * the library reports.
 */
#include "shell/UTQConvert.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Built at run time, so the test binary does not carry a marker of its own beside the
// program's.
QByteArray marker(const QByteArray& version) {
    QByteArray tag = QByteArray("BRINDOVA-") + "FILEVERSION:";
    return QByteArray(1, '\x01') + tag + version + QByteArray(1, '\x01');
}

// Returns the path after the local QFile has gone out of scope, which closes it, so the bytes are
// on disk before the caller reads them.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(Version, TextToNumber) {
    struct Case {
        const char* in;
        qint64 out;
    } cases[] = {
        {"3.27.3.1", 3270301},     {"3.27.3", 0},
        {"3.27.x.1", 0},           {"", 0},
        {"1.0.0.1", 1000001},      {"0.0.0.0", 0},
        {"3.27.3.1.5", 0},         {"3..3.1", 0},
        {"10.99.99.99", 10999999}, {"2000.1.2.3", 2000010203LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionStrToNum(QString::fromLatin1(c.in)), c.out) << c.in;
}

TEST(Version, NumberToText) {
    struct Case {
        qint64 in;
        const char* out;
    } cases[] = {
        {3270301, "3.27.3.1"},
        {0, "0.0.0.0"},
        {1000001, "1.0.0.1"},
        {2000010203LL, "2000.1.2.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionNumToStr(c.in), QString::fromLatin1(c.out));
        // Converting back must return the same number, so nothing is lost on the way through text.
        EXPECT_EQ(VersionStrToNum(VersionNumToStr(c.in)), c.in);
    }
}

TEST(Version, FileVersionFromTheEmbeddedMarker) {
    QTemporaryDir dir;
    // Large enough to put the marker far from both ends of the file.
    QByteArray filler(100000, '\0');
    // A version counts only between a tag opened by byte 0x01 and a closing 0x01; the bare tag in
    // the third case is passed over and the full marker after it is found. The literals are split
    // after \x01 because the B that follows is a hex digit and would be read as part of the
    // escape.
    struct Case {
        QByteArray bytes;
        const char* version;
    } cases[] = {
        {filler + marker("3.27.3.1") + filler, "3.27.3.1"},
        {marker("1.2.3.4"), "1.2.3.4"},
        {QByteArray("BRINDOVA-FILEVERSION:") + marker("2.0.0.7"), "2.0.0.7"},
        {filler, ""},       // no marker
        {QByteArray(), ""}, // empty file
        {QByteArray("\x01"
                    "BRINDOVA-FILEVERSION:\x01"),
         ""}, // nothing inside
        {QByteArray("\x01"
                    "BRINDOVA-FILEVERSION:1.2.3.4"),
         ""}, // no end byte
    };
    int i = 0;
    for (const Case& c : cases) {
        QString path = writeFile(dir, QByteArray::number(i++).constData(), c.bytes);
        // The index was already advanced while naming the file, so the number printed on failure
        // is one higher than the case's position.
        EXPECT_EQ(GetFileVersion(path), QString::fromLatin1(c.version)) << i;
        EXPECT_EQ(GetFileVersionFirst(path), QString::fromLatin1(c.version)) << i;
    }
    // This function trims blanks around the version; GetFileVersion, checked next, returns them as
    // they stand.
    EXPECT_EQ(GetFileVersionFirst(writeFile(dir, "blanks", marker(" 1.2.3.4 "))), "1.2.3.4");
    EXPECT_EQ(GetFileVersion(writeFile(dir, "blanks2", marker(" 1.2.3.4 "))), " 1.2.3.4 ");

    EXPECT_EQ(GetFileVersion({}), "");
    EXPECT_EQ(GetFileVersion(dir.filePath("missing")), "");
    EXPECT_EQ(GetFileVersion(dir.path()), ""); // a folder
    // A missing file thus ends as version number 0 through both calls, without an error on the
    // way.
    EXPECT_EQ(VersionStrToNum(GetFileVersion(dir.filePath("missing"))), 0);
}

TEST(Version, ProgramFileCarriesTheBuildVersion) {
    // This test program links the library, so it carries the marker like the program does.
    QFile self(QStringLiteral("/proc/self/exe"));
    // On Linux this link leads to the running executable, wherever the tests were started from.
    QString exe = self.symLinkTarget();
    ASSERT_FALSE(exe.isEmpty());
    EXPECT_FALSE(ProgramVersionText().isEmpty());
    EXPECT_EQ(GetFileVersion(exe), ProgramVersionText());
    EXPECT_EQ(ProgramVersionNumber(), VersionStrToNum(ProgramVersionText()));
    // A number above 0 means the build version has four numeric parts; a malformed one would
    // convert to 0.
    EXPECT_GT(ProgramVersionNumber(), 0);
}
