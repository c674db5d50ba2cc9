// A reference DES from a system library, used only by the tests.
#pragma once

#include <cstdint>

namespace oracle {

void encrypt(const uint8_t* key, const uint8_t* in, uint8_t* out);
void decrypt(const uint8_t* key, const uint8_t* in, uint8_t* out);

}  // namespace oracle
