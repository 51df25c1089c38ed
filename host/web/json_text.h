// A little JSON for what the page's engine hands the page as data (its constants, its tables):
// objects and arrays written in order, strings escaped. Nothing is read back.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace gm {

// Builds one string from chained calls, with comma() run before each value, key and opening
// bracket to separate it from its predecessor. first_ means that the next item needs no comma: it
// holds at the start, after an opening bracket and after a key's colon. Thus open('{'), field("a",
// 1), field("b", 2), close('}') give {"a":1,"b":2}. Brackets are not matched, so callers must pair
// them.
class JsonText {
  public:
    JsonText& open(char bracket) {
        comma();
        text_ += bracket;
        first_ = true;
        return *this;
    }
    JsonText& close(char bracket) {
        text_ += bracket;
        first_ = false;
        return *this;
    }
    JsonText& key(std::string_view name) {
        value(name);
        text_ += ':';
        first_ = true;
        return *this;
    }
    JsonText& value(std::string_view s) {
        comma();
        text_ += '"';
        for (const char c : s) {
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                text_ += escaped;
            } else {
                text_ += c;
            }
        }
        text_ += '"';
        return *this;
    }
    // Without this overload a string literal would convert to bool and be written as true.
    JsonText& value(const char* s) { return value(std::string_view(s)); }
    JsonText& value(bool b) {
        comma();
        text_ += b ? "true" : "false";
        return *this;
    }
    JsonText& value(double number) {
        comma();
        char written[32];
        // 17 significant digits bring a finite double back exactly.
        std::snprintf(written, sizeof written, "%.17g", number);
        text_ += written;
        return *this;
    }
    JsonText& value(int number) { return value(static_cast<double>(number)); }
    template <class T> JsonText& field(std::string_view name, T v) {
        key(name);
        return value(v);
    }
    const std::string& text() const { return text_; }

  private:
    void comma() {
        if (!first_) text_ += ',';
        first_ = false;
    }
    std::string text_;
    bool first_ = true;
};

} // namespace gm
