#pragma once

#include <string>
#include <vector>

// Cuts text at every delimiter; empty parts are kept (an empty text gives one
// empty part).
std::vector<std::string> split(const std::string& str, char delim);

// A dotted-decimal IPv4 address: four parts of digits, each at most 255.
bool validateIP(const std::string& ip);

// Not empty and decimal digits only.
bool isNumber(const std::string& str);
