/*
 * Reads the device-key secret from the settings and opens it, or makes a random one, seals it and
 * saves it when none is stored. A stored value must open and decode to exactly 16 bytes. One that
 * was stored in clear is sealed again in the settings.
 */
#include "tools/keys/DeviceKeySecret.h"

#include <sodium.h>

#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::size_t kSecretHexDigits = kDeviceKeySecretSize * 2;

bool DecodeSecret(std::string_view hex, DeviceKeySecret& secret) {
    if (hex.size() != kSecretHexDigits) {
        return false;
    }
    // Each digit is checked first because the hex reader counts a stray character as 0 and would
    // still return 16 bytes.
    for (char c : hex) {
        if (HexDigitValue(c) < 0) {
            return false;
        }
    }
    return HexToBytes(hex, secret.data(), secret.size()) == secret.size();
}

DeviceKeySecretLoad CreateSecret(TFastIniFile& settings, const SecretProtector& secrets) {
    DeviceKeySecretLoad result;
    // sodium_init is negative only on failure; calling it again after an earlier success is
    // allowed.
    if (sodium_init() < 0) {
        result.error = "Библиотека шифрования не запускается";
        return result;
    }
    randombytes_buf(result.secret.data(), result.secret.size());
    // Only the sealed hex text reaches the settings; the raw bytes stay in the result.
    const SecretProtector::Protected sealed = secrets.Protect(BytesToHex(result.secret));
    if (!sealed.ok) {
        result.error = "Секрет ключей устройств не удалось защитить: " + sealed.error;
        return result;
    }
    Write(settings, settings::kDevKeySecret, sealed.text);
    if (!settings.Save()) {
        // A secret only in memory would give keys that no later session can make again:
        // forget it, so every attempt until the file can be written fails the same way.
        Write(settings, settings::kDevKeySecret, std::string());
        result.error = "Секрет ключей устройств не удалось записать в файл настроек";
        return result;
    }
    result.ok = true;
    result.created = true;
    return result;
}

}  // namespace

DeviceKeySecretLoad LoadDeviceKeySecret(TFastIniFile& settings, const SecretProtector& secrets) {
    const std::string stored = Read(settings, settings::kDevKeySecret);
    if (stored.empty()) {
        return CreateSecret(settings, secrets);
    }
    DeviceKeySecretLoad result;
    const SecretProtector::Unprotected opened = secrets.Unprotect(stored);
    if (!opened.ok) {
        result.error = "Секрет ключей устройств не удалось открыть: " + opened.error;
        return result;
    }
    if (!DecodeSecret(opened.secret, result.secret)) {
        result.error = "Секрет ключей устройств в файле настроек повреждён";
        return result;
    }
    result.ok = true;
    // The sealed text replaces the clear one in the settings object only. No Save is called here,
    // so the file changes only when the settings are saved.
    if (opened.wasClear) {
        const SecretProtector::Protected sealed = secrets.Protect(BytesToHex(result.secret));
        if (sealed.ok) {
            Write(settings, settings::kDevKeySecret, sealed.text);
        } else {
            // The secret is still usable, so ok stays true and the error only reports the copy
            // left in clear.
            result.error =
                "Секрет ключей устройств остался в файле настроек открытым: " + sealed.error;
        }
    }
    return result;
}

}  // namespace nocturna
