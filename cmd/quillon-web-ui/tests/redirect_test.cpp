// Tests of the redirect targets the server answers with.
#include <gtest/gtest.h>

#include "server/web_request.h"

using namespace webui;

TEST(Redirect, RelativeTargetsResolveAgainstTheRequestPath) {
    const struct {
        const char *path, *target, *location;
    } cases[] = {
        {"/settings", "login", "/login"},
        {"/", "dashboard", "/dashboard"},
        {"/a/b", "login", "/a/login"},
        {"/x", "../login", "/login"},
        {"/network", "http://studio.local:8080/network", "http://studio.local:8080/network"},
        {"/x", "/update-progress", "/update-progress"},
        // Whatever the path holds, the answer names a path of this server.
        {"/\\x/y", "login", "/x/login"},
        {"/%5Cx", "login", "/login"},
        {"/%5cx/y", "login", "/x/login"},
        {"//x/y", "login", "/x/login"},
        {"/%2F%2fx/y", "login", "/x/login"},
        {"/a/../b", "login", "/login"},
        {"/\t/x/y", "login", "/%09/x/login"},
        {"/caf\xc3\xa9/y", "login", "/caf%C3%A9/login"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_redirect(c.path, c.target), c.location) << c.path;
}
