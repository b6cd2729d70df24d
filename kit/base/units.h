// Sizes the kit is told in MiB, as the kernel wants them.
#pragma once

namespace kit {

constexpr long long mib_to_bytes(long long mib) { return mib << 20; }

}  // namespace kit
