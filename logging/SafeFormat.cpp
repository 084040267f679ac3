#include "logging/SafeFormat.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace pst {
namespace {

constexpr size_t kMaxWidth = 256;

// One '%' sequence of the format. `type` is 0 when the sequence is not a conversion that is
// filled; then the characters up to `end` are copied as they stand.
struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    size_t width = 0;
    char type = 0;
    size_t end = 0;
};

bool IsType(char c) { return c == 's' || c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X'; }

// Parses the sequence whose '%' is at `pos`. A sequence that stops at an unknown character ends
// before it, so that character is scanned again as ordinary text (or as the next '%').
Conversion Parse(std::string_view format, size_t pos) {
    Conversion c;
    size_t i = pos + 1;
    for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) {
        (format[i] == '-' ? c.leftAlign : c.zeroPad) = true;
    }
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
        c.width = std::min(c.width * 10 + static_cast<size_t>(format[i] - '0'), kMaxWidth + 1);
    }
    if (i < format.size() && IsType(format[i])) {
        if (c.width <= kMaxWidth) c.type = format[i];
        c.end = i + 1;
    } else {
        c.end = i;
    }
    return c;
}

void Pad(std::string& out, std::string_view body, const Conversion& c, bool numeric) {
    if (body.size() >= c.width) {
        out.append(body);
        return;
    }
    const size_t fill = c.width - body.size();
    if (c.leftAlign) {
        out.append(body);
        out.append(fill, ' ');
    } else if (c.zeroPad && numeric) {
        if (!body.empty() && body.front() == '-') {
            out.push_back('-');
            body.remove_prefix(1);
        }
        out.append(fill, '0');
        out.append(body);
    } else {
        out.append(fill, ' ');
        out.append(body);
    }
}

// %u and %x show a negative value as its two's complement: 32 bits wide when it fits an int,
// as printf shows an int, otherwise 64 bits.
uint64_t AsUnsigned(int64_t v) {
    if (v < 0 && v >= std::numeric_limits<int32_t>::min()) return static_cast<uint32_t>(v);
    return static_cast<uint64_t>(v);
}
uint64_t AsUnsigned(uint64_t v) { return v; }

template <typename T>
void FillNumber(std::string& out, const Conversion& c, T value) {
    char buf[24];
    char* end = nullptr;
    if (c.type == 'd' || c.type == 'i') {
        end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    } else {
        end = std::to_chars(buf, buf + sizeof buf, AsUnsigned(value), c.type == 'u' ? 10 : 16).ptr;
        if (c.type == 'X') {
            std::transform(buf, end, buf, [](char ch) {
                return (ch >= 'a' && ch <= 'f') ? static_cast<char>(ch - 'a' + 'A') : ch;
            });
        }
    }
    Pad(out, std::string_view(buf, static_cast<size_t>(end - buf)), c, true);
}

// Writes the argument for the conversion; false, writing nothing, when its kind does not fit.
bool Fill(std::string& out, const Conversion& c, const FormatArg& arg) {
    const auto& value = arg.Value();
    if (c.type == 's') {
        const auto* text = std::get_if<std::string_view>(&value);
        if (!text) return false;
        Pad(out, *text, c, false);
        return true;
    }
    if (const auto* sv = std::get_if<int64_t>(&value)) {
        FillNumber(out, c, *sv);
        return true;
    }
    if (const auto* uv = std::get_if<uint64_t>(&value)) {
        FillNumber(out, c, *uv);
        return true;
    }
    return false;
}

}  // namespace

std::string SafeFormat(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    const FormatArg* next = args.begin();
    size_t pos = 0;
    while (pos < format.size()) {
        const size_t pct = format.find('%', pos);
        if (pct == std::string_view::npos) {
            out.append(format.substr(pos));
            break;
        }
        out.append(format.substr(pos, pct - pos));
        if (pct + 1 < format.size() && format[pct + 1] == '%') {
            out.push_back('%');
            pos = pct + 2;
            continue;
        }
        const Conversion c = Parse(format, pct);
        bool filled = false;
        // A conversion takes its argument even when the kind does not fit, so the conversions
        // after it still meet the arguments meant for them.
        if (c.type != 0 && next != args.end()) filled = Fill(out, c, *next++);
        if (!filled) out.append(format.substr(pct, c.end - pct));
        pos = c.end;
    }
    return out;
}

}  // namespace pst
