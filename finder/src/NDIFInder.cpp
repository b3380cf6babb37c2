/*
 * Sets the five file paths a finder works with, starts it as not running, and lets NDIFinderStop
 * clear the running flag.
 */
#include "NDIFInder.h"

NDIFinder::NDIFinder()
    : NDIFinderSrcListFileName("/etc/NDIFinderSrcList.json"),
      NDIFinderGroupListFileName("/etc/ndi-group.json"),
      NDIFinderOffSnSrcListFileName("/etc/ndi-config.json"),
      NDIFinderDissSrvrFileName("/etc/quillon-ndinet-find-settings.json"),
      NDIFinderWebUIListFileName("/etc/quillon_ndi_src.json"),
      NDIFinderRunning(false) {}

NDIFinder::~NDIFinder() = default;

void NDIFinder::NDIFinderStop() { NDIFinderRunning = false; }
