/*
 * Empty mapping and trace hooks: windows and register writes leave no record.
 */
#include "physmem_registry.h"
#include "platform/physmem.h"

namespace platform {

void note_mapping(void*, uint32_t, std::size_t) {}
void forget_mapping(void*) {}
void trace_register_write(const volatile void*, std::size_t, uint64_t) {}

}  // namespace platform
