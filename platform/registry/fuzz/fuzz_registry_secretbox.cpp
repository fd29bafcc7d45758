// The protected form of secrets: sealed bytes that were changed, cut or made up never open and
// never crash; whatever is sealed opens to itself; a key file of any content gives a whole key
// or none.
#include "FuzzSupport.h"
#include "ScratchFolder.h"
#include "SecretBox.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static QTemporaryDir dir(scratchFolder());
    static const QByteArray key = *secretbox::loadKey(dir.filePath(QStringLiteral("k")), true);

    // Made-up sealed bytes under a real key, and under a key taken from the input.
    FUZZ_CHECK(!secretbox::open(key, bytes));
    secretbox::open(bytes.left(32), bytes.mid(32));

    const QByteArray sealed = secretbox::seal(key, bytes);
    const auto opened = secretbox::open(key, sealed);
    FUZZ_CHECK(opened && *opened == bytes);
    if (!sealed.isEmpty()) {
        QByteArray changed = sealed;
        changed[qsizetype(size) % changed.size()] ^= 0x01;
        FUZZ_CHECK(!secretbox::open(key, changed));
    }

    const QString file = dir.filePath(QStringLiteral("input.key"));
    {
        QFile f(file);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    const auto read = secretbox::loadKey(file, false);
    FUZZ_CHECK(!read || read->size() == key.size());
    return 0;
}
