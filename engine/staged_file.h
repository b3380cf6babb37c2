#pragma once

#include <cstddef>
#include <string>

// A file replaced whole: the new content is written and synced to a temporary
// file beside it, and only commit() renames it over the old one, so a reader
// (or a power cut) sees either the old file or the complete new one.
class staged_file {
  public:
    explicit staged_file(std::string path);
    ~staged_file();  // removes a temporary that was not committed
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;

    bool write(const void* data, size_t size);
    bool commit();

  private:
    std::string path_;
    std::string temporary_;
    bool staged_ = false;
};
