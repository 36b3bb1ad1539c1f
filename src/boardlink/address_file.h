#pragma once
// "_5677_addr_to_param.txt": every DSP address written on the Realtek platform with
// its last value, one "ADDRESS VALUE\n" line each, ascending, upper-case hex without
// prefix or leading zeros (negative values as their 32-bit pattern).
#include <string>

#include "boardlink/param_queues.h"

namespace zq {

constexpr char kAddressFileName[] = "_5677_addr_to_param.txt";

std::string AddressFileLine(uint32_t address, int32_t value);
// Creates or truncates `path` and writes the whole shadow, flushing after each line.
// False when the file cannot be created.
bool WriteAddressFile(const char* path, const RegisterShadow& shadow);

}  // namespace zq
