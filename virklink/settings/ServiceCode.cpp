/*
 * Loads, stores and checks the service-code key. ReadKey reads one settings scope and accepts a
 * key only when salt, hash and round count all parse. Load tries the system scope, then the user
 * scope, then the built-in factory key. Store writes a fresh salt and its derived hash to the user
 * scope. Matches derives the entry with the key's salt and rounds and compares the bytes.
 */
#include "virklink/settings/ServiceCode.h"

#include "virklink/settings/Globals.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>

#include <array>

namespace {

const char* const kOrganisation = "orv";
const char* const kApplication = "VIRK";
const char* const kGroup = "Service";
const char* const kSaltName = "CodeSalt";
const char* const kHashName = "CodeHash";
const char* const kRoundsName = "CodeRounds";

constexpr int kHashSize = 32;
constexpr int kSaltSize = 16;

// The factory key: the code operators know, under a fixed salt, so an installation without a
// stored key accepts what it always accepted.
const char* const kFactorySalt = "6f72762f5649524b2f73657276696365";
const char* const kFactoryHash = "a85031bba3a52f948daa1012f59418bdcc710ec5242679e3d26f9889510f6428";

// Value of `name` in the current group, matching the stored spelling without regard to case.
QVariant ValueIgnoringCase(const QSettings& settings, const char* name) {
    // The first key whose spelling matches without regard to case wins; no match gives an invalid
    // QVariant, which FromHex turns into an empty array.
    for (const QString& key : settings.childKeys())
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return settings.value(key);
    return {};
}

bool EnterGroupIgnoringCase(QSettings& settings) {
    for (const QString& group : settings.childGroups())
        if (group.compare(QLatin1String(kGroup), Qt::CaseInsensitive) == 0) {
            settings.beginGroup(group);
            return true;
        }
    return false;
}

QByteArray FromHex(const QVariant& value, int expectedSize) {
    const QByteArray text = value.toString().trimmed().toLatin1();
    const auto decoded = QByteArray::fromHex(text);
    // fromHex skips invalid characters; a round trip rejects anything that was not clean hex.
    if (decoded.size() != expectedSize || decoded.toHex() != text.toLower())
        return {};
    // Reached only for clean hex of the exact length; upper-case digits also pass, because the
    // check compares with the lower-cased text.
    return decoded;
}

bool ReadKey(QSettings::Scope scope, TServiceCode::Key& key) {
    QSettings settings(scope, kOrganisation, kApplication);
    // Without fallbacks each scope is read alone, so a user-scope read never picks up system
    // values and the order used in Load holds.
    settings.setFallbacksEnabled(false);
    if (settings.status() != QSettings::NoError || !EnterGroupIgnoringCase(settings))
        return false;
    const QByteArray salt = FromHex(ValueIgnoringCase(settings, kSaltName), kSaltSize);
    const QByteArray hash = FromHex(ValueIgnoringCase(settings, kHashName), kHashSize);
    bool numeric = false;
    const int rounds = ValueIgnoringCase(settings, kRoundsName).toString().trimmed().toInt(&numeric);
    // Zero or negative rounds are refused here, although Derive would treat them as a single
    // round.
    if (salt.isEmpty() || hash.isEmpty() || !numeric || rounds < 1)
        return false;
    key = {salt, hash, rounds};
    return true;
}

} // namespace

TServiceCode::Key TServiceCode::Factory() {
    return {QByteArray::fromHex(kFactorySalt), QByteArray::fromHex(kFactoryHash), kRounds};
}

TServiceCode::Key TServiceCode::Load() {
    Key key;
    if (ReadKey(QSettings::SystemScope, key) || ReadKey(QSettings::UserScope, key))
        return key;
    return Factory();
}

bool TServiceCode::Store(const QString& code, QString* error) {
    if (code.isEmpty()) {
        if (error)
            *error = QStringLiteral("The service code must not be empty.");
        return false;
    }
    std::array<quint32, kSaltSize / 4> random{};
    // Four 32-bit words fill exactly the 16 salt bytes.
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray salt(reinterpret_cast<const char*>(random.data()), kSaltSize);

    QSettings settings(QSettings::UserScope, kOrganisation, kApplication);
    settings.setFallbacksEnabled(false);
    // One spelling of the group only, so a reader never finds an older key beside the new one.
    for (const QString& group : settings.childGroups())
        if (group.compare(QLatin1String(kGroup), Qt::CaseInsensitive) == 0)
            settings.remove(group);
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(kSaltName), QString::fromLatin1(salt.toHex()));
    settings.setValue(QLatin1String(kHashName), QString::fromLatin1(Derive(code, salt, kRounds).toHex()));
    settings.setValue(QLatin1String(kRoundsName), kRounds);
    settings.endGroup();
    // sync() writes now, so the status check below reflects this store rather than a later flush.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("The settings file %1 cannot be written.").arg(settings.fileName());
        return false;
    }
    return true;
}

QByteArray TServiceCode::Derive(const QString& code, const QByteArray& salt, int rounds) {
    // PBKDF2 with a single output block (RFC 8018): U1 = HMAC(P, S || 1), Ui = HMAC(P, Ui-1),
    // result = U1 xor U2 xor ... xor Uc.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, code.toUpper().toUtf8());
    mac.addData(salt);
    // Block index 1 as a four-byte big-endian number; one block is enough because SHA-256 already
    // yields the full 32 bytes.
    mac.addData(QByteArray::fromRawData("\0\0\0\1", 4));
    QByteArray u = mac.result();
    QByteArray result = u;
    // With rounds 1 the loop is skipped and the result is U1 alone.
    for (int i = 1; i < rounds; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int b = 0; b < result.size(); ++b)
            result[b] = static_cast<char>(result[b] ^ u[b]);
    }
    return result;
}

bool TServiceCode::Matches(const QString& entry, const Key& key) {
    const QByteArray derived = Derive(entry, key.salt, key.rounds);
    // A stored hash of any other length can never match.
    if (derived.size() != key.hash.size())
        return false;
    unsigned char difference = 0;
    // OR-ing every byte difference visits all bytes, whatever the position of the first mismatch.
    for (int i = 0; i < derived.size(); ++i)
        difference |= static_cast<unsigned char>(derived[i] ^ key.hash[i]);
    return difference == 0;
}

bool CheckServiceCode(const QString& entry, const TServiceCode::Key& key) {
    if (TServiceCode::Matches(entry, key))
        return true;
    Log(QString::fromLatin1(kPasswordIsIncorrect));
    return false;
}

bool CheckServiceCode(const QString& entry) {
    // The key is loaded on each call, so a newly stored code applies without a restart.
    return CheckServiceCode(entry, TServiceCode::Load());
}
