#pragma once
// The service code that guards the firmware upgrade and the DAC adjustment. The program holds no
// code: the settings hold a salted PBKDF2-HMAC-SHA256 key of the upper-cased code in the group
// "Service" ("CodeSalt" and "CodeHash" as hexadecimal text, "CodeRounds" as a number; names
// matched without regard to case). The system scope wins over the user scope so that a site can
// fix the code for every account; with nothing stored the factory key applies, so the code
// operators have always typed keeps working. The code keeps operators out of service windows by
// mistake; it is not a protection against someone who can edit the settings files.
//
// Threading: GUI thread (reads and writes QSettings; logs through the application's logs).

#include <QByteArray>
#include <QString>

class TServiceCode {
public:
    struct Key {
        QByteArray salt;
        QByteArray hash; // 32 bytes
        int rounds = 0;
    };

    static constexpr int kRounds = 100000;

    // The factory key (fixed salt), used when the settings hold no valid key.
    static Key Factory();

    // The key in force: system scope, else user scope, else the factory key. A stored key with a
    // missing or malformed part is ignored as a whole.
    static Key Load();

    // Stores a key for `code` with a fresh random salt in the user scope. False with `error`
    // filled when the code is empty or the settings cannot be written.
    static bool Store(const QString& code, QString* error = nullptr);

    // PBKDF2-HMAC-SHA256 (32 bytes) of the upper-cased code as UTF-8.
    static QByteArray Derive(const QString& code, const QByteArray& salt, int rounds);

    // Compares the entry's key with `key` in time independent of where they differ.
    static bool Matches(const QString& entry, const Key& key);
};

// The text shown and logged when an entry does not match.
inline constexpr const char* kPasswordIsIncorrect = "Password is Incorrect!";

// Checks an operator's entry against `key` (the key in force when not given). A wrong entry
// writes "Password is Incorrect!" to the main log; the entry itself is never logged. The
// derivation takes a noticeable fraction of a second: windows run it on a worker thread.
// Threading: any thread when `key` is given (the logs may be written from any thread).
bool CheckServiceCode(const QString& entry, const TServiceCode::Key& key);
bool CheckServiceCode(const QString& entry);
