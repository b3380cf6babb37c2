#include "visca.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/root_path.h"

visca::visca(const char* serial) : camSerial(serial) {}

visca::~visca() {
    stop_exec_visca();
    deinit_visca();
}

bool visca::init_visca() {
    deinit_visca();
    const std::string device = platform::root_path(camSerial);
    cam_fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (cam_fd == -1) {
        std::printf("cannot open %s\n", camSerial);
        return false;
    }
    std::printf("%s opened successfully\n", camSerial);
    // Opened without blocking so a port without carrier cannot hang the open;
    // reads and writes block from here on (a read never asks for more bytes
    // than are waiting).
    fcntl(cam_fd, F_SETFL, 0);

    tcgetattr(cam_fd, &camOptions);
    camOptions.c_iflag = 0;
    camOptions.c_oflag &= ~OPOST;
    camOptions.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG);
    camOptions.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    camOptions.c_cflag |= CS8 | CREAD | CLOCAL;
    cfsetispeed(&camOptions, B115200);
    cfsetospeed(&camOptions, B115200);
    tcsetattr(cam_fd, TCSANOW, &camOptions);

    vid_fmt_switch = false;
    return true;
}

void visca::deinit_visca() {
    if (cam_fd == -1) return;
    close(cam_fd);
    cam_fd = -1;
}
