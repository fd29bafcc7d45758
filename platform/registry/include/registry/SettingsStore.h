#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

// The workstation's own settings, kept per user in one INI file.
//
// A key path names a group under the program key: an empty path is the program key itself
// (the INI file's root), "Consts" the devices and folders of the workstation, "Forms/<class>" a
// window's layout and "Forms/default" the table style. "\" is accepted in place of "/".
//
// Every call opens the file, does one thing and lets it go, so two windows never hold stale
// copies. Reads never fail: a missing file, group, value or an unreadable value gives the
// caller's default. Writes create what is missing and report whether the file was written.
class SettingsStore {
public:
    // The folder of the settings file and of the key file of protected values: the user's
    // config folder + "/Selvant", unless another folder was set (tests, portable set-ups).
    static QString folder();
    // An empty text returns to the user's config folder.
    static void setFolder(const QString& dir);
    static QString filePath();    // folder() + "/SelvantBrindova.ini"
    static QString keyFilePath(); // folder() + "/SelvantBrindova.key"
    // Where values of Qt's serialised form found in the settings file are moved (see open()).
    static QString setAsidePath(); // filePath() + ".bad"

    // The settings file for a caller that keeps several values in one go (window layouts). Qt
    // decodes values of its serialised form ("@Variant(...)", "@DateTime(...)") with data
    // streams that trust the lengths inside them, and decodes every value of the file as soon as
    // one is written, so one damaged value could make it ask for gigabytes. The program never
    // writes that form: such lines are moved to setAsidePath() (nothing is lost) before Qt reads
    // the file. Every call of this class goes through here. A text value that could read as that
    // form (it holds "Variant(" or "DateTime(") is not written: the write reports failure.
    static std::unique_ptr<QSettings> open();

    // Why the settings could not be kept, empty when they can: the folder cannot be made, or the
    // settings file cannot be replaced in it as every write replaces it (a folder without write
    // access, a read-only file, a folder in the file's place). Leaves nothing behind but the
    // folder itself.
    static QString writeProblem();

    static bool contains(const QString& keyPath, const QString& name);
    static QVariant readValue(const QString& keyPath, const QString& name,
                              const QVariant& defaultValue = {});
    static bool writeValue(const QString& keyPath, const QString& name, const QVariant& value);
    static bool remove(const QString& keyPath, const QString& name);

    static QString readString(const QString& keyPath, const QString& name,
                              const QString& defaultValue = {});
    static bool writeString(const QString& keyPath, const QString& name, const QString& value);
    // A stored text that is not a whole decimal number gives the default as well.
    static int readInt(const QString& keyPath, const QString& name, int defaultValue = 0);
    static bool writeInt(const QString& keyPath, const QString& name, int value);

    // A secret (the server password). It is stored encrypted with the key of keyFilePath(),
    // which is made on first use and readable by the user only. A value found as plain text,
    // as older installations stored it, is returned as it stands; the next writeProtected()
    // replaces it. nullopt when the value is missing or cannot be decrypted with this user's
    // key. The clear text never goes to the file.
    static std::optional<QString> readProtected(const QString& keyPath, const QString& name);
    static bool writeProtected(const QString& keyPath, const QString& name, const QString& secret);
    // True when the value is stored in the protected form.
    static bool isProtected(const QString& keyPath, const QString& name);

    // The key file of the protected values: missing (made on the first write of a secret),
    // usable, or there but no key (cut short, overwritten, unreadable). A damaged key is never
    // replaced behind the user: every write of a secret fails until renewDamagedKey().
    enum class KeyState { Missing, Usable, Damaged };
    static KeyState keyState();
    // Moves a damaged key file aside, to keyFilePath() + ".damaged-<yyyyMMdd-HHmmss>" (nothing
    // is deleted), and makes a new key. The values sealed with the old key cannot be read any
    // more: their secrets must be given again. Returns the name the damaged file now has;
    // empty when the key is not damaged, the file could not be moved or no new key was made.
    static QString renewDamagedKey();
};
