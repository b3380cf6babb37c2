#include <cstring>

#include "NDIFInder.h"

// Folded from the last byte to the first, in a loop: an argument of any
// length costs no stack.
unsigned str2int(const char* str, int h) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(str) + h;
    unsigned hash = 5381;
    for (size_t i = std::strlen(reinterpret_cast<const char*>(bytes)); i > 0; --i)
        hash = (hash * 33) ^ bytes[i - 1];
    return hash;
}
