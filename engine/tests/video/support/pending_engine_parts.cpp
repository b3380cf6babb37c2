// Temporary: engine operations that other parts of the tree provide later.
// Weak, so that the engine's own definition wins as soon as it exists.
#include "NdiReceiver.h"

__attribute__((weak)) bool NdiReceiver::get_ndi_rx_settings(const std::string&,
                                                            std::string& sSettings) {
    sSettings.clear();
    return false;
}
