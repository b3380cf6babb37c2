// Temporary: engine operations that other parts of the tree provide later.
#include "NdiReceiver.h"

bool NdiReceiver::get_ndi_rx_settings(const std::string&, std::string& sSettings) {
    sSettings.clear();
    return false;
}
