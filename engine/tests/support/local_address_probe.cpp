// Prints the local address an engine takes when it is built; the local address
// tests run it inside a network namespace of their own.

#include <cstdio>

#include "NdiReceiver.h"

int main() {
    NdiReceiver engine;
    std::printf("probe ip=[%s] available=%d\n", engine.m_sIPAddress.c_str(),
                engine.m_bSubNetAvailable ? 1 : 0);
    return 0;
}
