// quillon-web-ui-hash: prints the bcrypt hash (version 2a, cost 12) of the
// password on standard input, for installing the default password file
// /etc/quillon-default-passwd or a password file by hand.
#include <iostream>
#include <string>

#include "auth/password.h"

int main() {
    std::string password;
    std::getline(std::cin, password);
    const std::optional<std::string> hash = webui::bcrypt_hash(password);
    if (!hash || password.empty()) {
        std::cerr << "quillon-web-ui-hash: give a non-empty password on standard input\n";
        return 1;
    }
    std::cout << *hash << "\n";
    return 0;
}
