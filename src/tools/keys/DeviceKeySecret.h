#pragma once

#include <string>

#include "storage/IniFile.h"
#include "storage/SecretProtector.h"
#include "tools/keys/DeviceKey.h"

namespace nocturna {

// The installation's device-key secret. It is made at random the first time a key is
// generated and kept in the settings file sealed like the broker password (32 hex digits
// inside the protected value), so it is never built into the program and a copied data
// folder does not give it away.
struct DeviceKeySecretLoad {
    bool ok = false;
    DeviceKeySecret secret{};
    // Made just now; the settings file has been written so the secret survives a crash.
    bool created = false;
    // Why there is no secret, or what went wrong around a usable one; never the secret.
    std::string error;
};

// Opens the stored secret; makes, seals, stores and saves a new one when none is stored.
// A stored secret that cannot be opened (key lost, another user's, damaged) is an error
// and left as it is: silently replacing it would give units made from now on keys that no
// longer follow the installation's rule. A secret stored in clear is used and written back
// sealed.
DeviceKeySecretLoad LoadDeviceKeySecret(TFastIniFile& settings, const SecretProtector& secrets);

}  // namespace nocturna
