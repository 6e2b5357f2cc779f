#pragma once

// A flat JSON object written field by field, in the order the fields are added.

#include <string>
#include <string_view>
#include <vector>

namespace tv {

class JsonObject {
public:
    void add(std::string_view key, int value);
    void add(std::string_view key, double value); // shortest form that reads back the same; null if not finite
    void add(std::string_view key, std::string_view value);
    void add(std::string_view key, const char* value) { add(key, std::string_view(value)); }
    void add(std::string_view key, const std::vector<std::string>& values);

    // The object as one line, without a line end.
    std::string str() const { return body_ + "}"; }

    static std::string quoted(std::string_view text);

private:
    void key(std::string_view k);
    std::string body_ = "{";
};

} // namespace tv
