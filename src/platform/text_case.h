#pragma once
// Platform layer: letter case.
// Letter case of the system's single-byte texts, as Windows names compare:
// A-Z and a-z only, whatever the locale, so that a comparison never depends
// on the environment the program was started in.
#include <string>

namespace kivo {

inline char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperCase(std::string s) {
    for (char& c : s) c = UpperChar(c);
    return s;
}

inline bool SameTextNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

inline bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && SameTextNoCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace kivo
