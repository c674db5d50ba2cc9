// Kept in a file of its own: the reference header defines des_encrypt and
// des_decrypt as macros, which would rename the library's functions.
#include "DesOracle.h"

#include <nettle/des.h>

namespace oracle {

void encrypt(const uint8_t* key, const uint8_t* in, uint8_t* out) {
  struct des_ctx ctx;
  nettle_des_set_key(&ctx, key);  // 0 only marks a weak key; the schedule is set either way
  nettle_des_encrypt(&ctx, DES_BLOCK_SIZE, out, in);
}

void decrypt(const uint8_t* key, const uint8_t* in, uint8_t* out) {
  struct des_ctx ctx;
  nettle_des_set_key(&ctx, key);
  nettle_des_decrypt(&ctx, DES_BLOCK_SIZE, out, in);
}

}  // namespace oracle
