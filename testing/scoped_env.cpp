/*
 * Sets an environment variable for an object's lifetime, then restores the earlier state.
 */
#include "testing/scoped_env.h"

#include <cstdlib>
#include <utility>

namespace testing_support {

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // Copied before setenv can invalidate the pointer. An unset variable leaves saved_ empty, so
    // the destructor unsets it.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace testing_support
